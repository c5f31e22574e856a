// Writes the generated benchmark surface as a binary little-endian PLY file, for benchmarks that
// start the real viewer on it.
//   write_bench_ply LEVELS FILE      (LEVELS 2: 1.42 M triangles, 3: 5.68 M)
#include <cstdio>
#include <cstdlib>

#include "bench_meshes.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LEVELS FILE\n", argv[0]);
    return 2;
  }
  const planecut::BenchMesh m = planecut::makeBenchSurface(std::atoi(argv[1]));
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
