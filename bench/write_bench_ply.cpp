// Writes the generated benchmark surface as a binary little-endian PLY file, or as a binary STL
// file when FILE ends in ".stl", for benchmarks that start the real viewer or the batch tool on it.
//   write_bench_ply LEVELS FILE [K]   (LEVELS 2: 1.42 M triangles, 3: 5.68 M, 4: 22.7 M;
//                                      K the base grid, default 86; 4 with K 121: 45.0 M)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_meshes.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s LEVELS FILE [K]\n", argv[0]);
    return 2;
  }
  const int levels = std::atoi(argv[1]), k = argc == 4 ? std::atoi(argv[3]) : 86;
  if (levels < 0 || levels > 5 || k < 2 || k > 1000) {
    std::fprintf(stderr, "%s: LEVELS 0 to 5, K 2 to 1000\n", argv[0]);
    return 2;
  }
  const planecut::BenchMesh m = planecut::makeBenchSurface(levels, k);
  const std::string path = argv[2];
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".stl") == 0) {
    if (!planecut::writeBinaryStl(m, path)) {
      std::fprintf(stderr, "cannot write %s\n", argv[2]);
      return 1;
    }
    std::printf("%s: %d triangles\n", argv[2], m.triangleCount());
    return 0;
  }
  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  std::fprintf(f,
               "ply\nformat binary_little_endian 1.0\nelement vertex %d\nproperty float x\n"
               "property float y\nproperty float z\nelement face %d\n"
               "property list uchar int vertex_indices\nend_header\n",
               m.vertexCount(), m.triangleCount());
  std::fwrite(m.verts.data(), sizeof(float), m.verts.size(), f);
  for (int t = 0; t < m.triangleCount(); ++t) {
    const unsigned char three = 3;
    std::fwrite(&three, 1, 1, f);
    std::fwrite(&m.tris[3 * static_cast<std::size_t>(t)], sizeof(std::int32_t), 3, f);
  }
  if (std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%s: %d vertices, %d triangles\n", argv[2], m.vertexCount(), m.triangleCount());
  return 0;
}
