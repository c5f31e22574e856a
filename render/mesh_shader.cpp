// Fixed-function lighting of the mesh surface in GLSL (see mesh_shader.h).
#include "render/mesh_shader.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace planecut {

namespace {

// GLSL 1.20 (OpenGL 2.1) reads the fixed-function state by its built-in names; a compatibility
// context of any later version still offers them.
const char* const kVersion = "#version 120\n";

// The lighting equation of the fixed-function pipeline for light 0 alone, directional, with an
// infinite viewer, as the library evaluates it per vertex: emission, the scene's and the light's
// ambient share, diffuse, and specular only where the diffuse term is lit; clamped per colour.
// `colour` stands for the material's ambient and diffuse where colour material tracks them.
const char* const kLighting = R"(
uniform bool trackFront;
uniform bool trackBack;
uniform bool twoSide;

vec4 shade(vec3 n, vec4 colour, bool front) {
  vec4 emission = front ? gl_FrontMaterial.emission : gl_BackMaterial.emission;
  vec4 ambient = front ? gl_FrontMaterial.ambient : gl_BackMaterial.ambient;
  vec4 diffuse = front ? gl_FrontMaterial.diffuse : gl_BackMaterial.diffuse;
  vec4 specular = front ? gl_FrontMaterial.specular : gl_BackMaterial.specular;
  float shininess = front ? gl_FrontMaterial.shininess : gl_BackMaterial.shininess;
  if (front ? trackFront : trackBack) {
    ambient = colour;
    diffuse = colour;
  }
  vec3 vp = normalize(gl_LightSource[0].position.xyz);
  vec3 h = normalize(vp + vec3(0.0, 0.0, 1.0));
  vec4 c = emission + ambient * gl_LightModel.ambient + ambient * gl_LightSource[0].ambient;
  float nl = dot(n, vp);
  if (nl > 0.0) {
    c += nl * diffuse * gl_LightSource[0].diffuse;
    c += pow(max(dot(n, h), 0.0), shininess) * specular * gl_LightSource[0].specular;
  }
  return vec4(clamp(c.rgb, 0.0, 1.0), clamp(diffuse.a, 0.0, 1.0));
}
)";

// Smooth: both sides lit per vertex from the untouched (not renormalised) eye normal, as the
// fixed-function pipeline does; the fragment takes the colour of the side it shows.
const char* const kSmoothVertex = R"(
varying vec4 frontColour;
varying vec4 backColour;
#ifdef FACING_BY_NORMAL
varying vec3 eyeNormal;
varying vec3 eyePos;
#endif
void main() {
  gl_Position = ftransform();
  vec3 n = gl_NormalMatrix * gl_Normal;
  frontColour = shade(n, gl_Color, true);
  backColour = twoSide ? shade(-n, gl_Color, false) : frontColour;
#ifdef FACING_BY_NORMAL
  eyeNormal = n;
  eyePos = (gl_ModelViewMatrix * gl_Vertex).xyz;
#endif
}
)";

const char* const kSmoothFragment = R"(
varying vec4 frontColour;
varying vec4 backColour;
#ifdef FACING_BY_NORMAL
varying vec3 eyeNormal;
varying vec3 eyePos;
#endif
void main() {
#ifdef FACING_BY_NORMAL
  bool front = dot(eyeNormal, eyePos) <= 0.0;
#else
  bool front = gl_FrontFacing;
#endif
  gl_FragColor = front ? frontColour : backColour;
}
)";

// Flat: the plane of the fragment's triangle from the derivatives of the eye position, turned
// to the viewer. The stored face normal of a front face points to the viewer and that of a back
// face away from it, so this is the normal the fixed-function pipeline lights each side with.
const char* const kFlatVertex = R"(
varying vec3 eyePos;
varying vec4 colour;
void main() {
  gl_Position = ftransform();
  eyePos = (gl_ModelViewMatrix * gl_Vertex).xyz;
  colour = gl_Color;
}
)";

const char* const kFlatFragment = R"(
varying vec3 eyePos;
varying vec4 colour;
void main() {
  vec3 n = normalize(cross(dFdx(eyePos), dFdy(eyePos)));
  if (dot(n, eyePos) > 0.0) n = -n;
  if (gl_FrontFacing)
    gl_FragColor = shade(n, colour, true);
  else if (twoSide)
    gl_FragColor = shade(n, colour, false);
  else
    gl_FragColor = shade(-n, colour, true);
}
)";

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

GLuint compile(GLenum type, const char* defines, const char* body, std::string& log) {
  const GLuint s = glCreateShader(type);
  const char* parts[] = {kVersion, defines, kLighting, body};
  glShaderSource(s, 4, parts, nullptr);
  glCompileShader(s);
  GLint ok = GL_FALSE;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char text[1024] = "";
    glGetShaderInfoLog(s, sizeof text, nullptr, text);
    log = text;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

struct Program {
  GLuint id = 0;
  GLint trackFront = -1, trackBack = -1, twoSide = -1;

  bool build(const char* defines, const char* vertex, const char* fragment, std::string& log) {
    const GLuint vs = compile(GL_VERTEX_SHADER, defines, vertex, log);
    const GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, defines, fragment, log) : 0;
    if (!vs || !fs) {
      if (vs) glDeleteShader(vs);
      return false;
    }
    id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glLinkProgram(id);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
      char text[1024] = "";
      glGetProgramInfoLog(id, sizeof text, nullptr, text);
      log = text;
      release();
      return false;
    }
    trackFront = glGetUniformLocation(id, "trackFront");
    trackBack = glGetUniformLocation(id, "trackBack");
    twoSide = glGetUniformLocation(id, "twoSide");
    return true;
  }
  void release() {
    if (id) glDeleteProgram(id);
    id = 0;
  }
};

// The lighting state the programs need, read from the library; false when it holds anything
// the programs do not reproduce.
struct LightState {
  bool twoSide = false, trackFront = false, trackBack = false;

  bool read(bool smooth) {
    if (!glIsEnabled(GL_LIGHTING) || !glIsEnabled(GL_LIGHT0)) return false;
    GLint maxLights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    for (GLint i = 1; i < maxLights; ++i)
      if (glIsEnabled(GL_LIGHT0 + static_cast<GLenum>(i))) return false;
    GLfloat position[4] = {0, 0, 0, 1}, cutoff = 0;
    glGetLightfv(GL_LIGHT0, GL_POSITION, position);
    glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutoff);
    if (position[3] != 0 || cutoff != 180) return false;
    GLint value = 0;
    glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &value);
    if (value) return false;
    glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &value);
    if (value != GL_SINGLE_COLOR) return false;
    if (glIsEnabled(GL_NORMALIZE) || glIsEnabled(GL_RESCALE_NORMAL) || glIsEnabled(GL_FOG) ||
        glIsEnabled(GL_TEXTURE_1D) || glIsEnabled(GL_TEXTURE_2D))
      return false;
    GLint modes[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    // A line or point has no screen-space plane to take a normal from; drawn as lines, the
    // fixed-function pipeline stays the one to draw them.
    if (modes[0] != GL_FILL || modes[1] != GL_FILL) return false;
    if (smooth) {
      glGetIntegerv(GL_SHADE_MODEL, &value);
      if (value != GL_SMOOTH) return false;
    }
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &value);
    twoSide = value != 0;
    trackFront = trackBack = false;
    if (glIsEnabled(GL_COLOR_MATERIAL)) {
      GLint face = 0, parameter = 0;
      glGetIntegerv(GL_COLOR_MATERIAL_FACE, &face);
      glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &parameter);
      if (parameter != GL_AMBIENT_AND_DIFFUSE) return false;
      trackFront = face == GL_FRONT || face == GL_FRONT_AND_BACK;
      trackBack = face == GL_BACK || face == GL_FRONT_AND_BACK;
    }
    return true;
  }
};

}  // namespace

struct MeshShader::Impl {
  int support = -1;  // -1 not tried yet, 0 unavailable, 1 built
  Program smooth, smoothByNormal, flat;
  bool bound = false;

  bool ready() {
    if (support >= 0) return support == 1;
    support = 0;
    // PLANECUT_NO_SHADERS=1 lights the surface with the fixed-function pipeline, as the plain
    // path does, but keeps the buffers and the kept picture.
    if (envSet("PLANECUT_NO_SHADERS")) return false;
    if (epoxy_gl_version() < 21) {
      std::printf("Shaders are not available: the surface is lit by the fixed pipeline.\n");
      return false;
    }
    std::string log;
    if (!smooth.build("", kSmoothVertex, kSmoothFragment, log) ||
        !smoothByNormal.build("#define FACING_BY_NORMAL\n", kSmoothVertex, kSmoothFragment,
                              log) ||
        !flat.build("", kFlatVertex, kFlatFragment, log)) {
      std::printf("The surface shaders could not be built (%s): the surface is lit by the fixed "
                  "pipeline.\n",
                  log.c_str());
      smooth.release();
      smoothByNormal.release();
      flat.release();
      return false;
    }
    support = 1;
    return true;
  }
};

MeshShader::MeshShader() : impl_(new Impl) {}
MeshShader::~MeshShader() = default;

bool MeshShader::begin(Kind kind, bool facingByNormal) {
  Impl& d = *impl_;
  if (!d.ready()) return false;
  LightState s;
  if (!s.read(kind == Kind::Smooth)) return false;
  const Program& p = kind == Kind::Flat ? d.flat : facingByNormal ? d.smoothByNormal : d.smooth;
  glUseProgram(p.id);
  glUniform1i(p.trackFront, s.trackFront);
  glUniform1i(p.trackBack, s.trackBack);
  glUniform1i(p.twoSide, s.twoSide);
  d.bound = true;
  return true;
}

void MeshShader::end() {
  if (!impl_->bound) return;
  glUseProgram(0);
  impl_->bound = false;
}

void MeshShader::release() {
  Impl& d = *impl_;
  end();
  d.smooth.release();
  d.smoothByNormal.release();
  d.flat.release();
  d.support = -1;
}

}  // namespace planecut
