// Fixed-function lighting of the mesh surface in GLSL (see mesh_shader.h).
#include "render/mesh_shader.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace planecut {

namespace {

// GLSL 1.20 (OpenGL 2.1); a compatibility context of any later version takes it as well.
const char* const kVersion = "#version 120\n";

// The lighting equation of the fixed-function pipeline for light 0 alone, directional, with an
// infinite viewer, as the library evaluates it per vertex: emission and the scene's and the
// light's ambient shares, diffuse, and specular only where the diffuse term is lit, clamped.
// `colour` is the vertex's colour, which colour material puts in place of a side's ambient and
// diffuse material. The terms that are the same for the whole draw are formed from the
// library's state (see LightState) and passed per side (0 front, 1 back).
const char* const kLighting = R"(
uniform vec3 lightDir;       // to the light, unit
uniform vec3 halfDir;        // halfway between it and the viewer's direction, unit
uniform vec3 ambientLight;   // the scene's ambient plus the light's
uniform vec3 diffuseLight;
uniform bool tracked[2];     // colour material replaces the side's ambient and diffuse
uniform vec3 emission[2];
uniform vec4 ambientMaterial[2];
uniform vec4 diffuseMaterial[2];
uniform vec3 specular[2];    // material specular times light specular
uniform float shininess[2];
uniform bool twoSide;

vec4 shade(vec3 n, vec4 colour, int side) {
  vec4 ambient = tracked[side] ? colour : ambientMaterial[side];
  vec4 diffuse = tracked[side] ? colour : diffuseMaterial[side];
  vec3 c = emission[side] + ambient.rgb * ambientLight;
  float nl = dot(n, lightDir);
  if (nl > 0.0)
    c += nl * diffuse.rgb * diffuseLight +
         pow(max(dot(n, halfDir), 0.0), shininess[side]) * specular[side];
  return vec4(clamp(c, 0.0, 1.0), clamp(diffuse.a, 0.0, 1.0));
}
)";

// Smooth: both sides lit per vertex from the untouched (not renormalised) eye normal, as the
// fixed-function pipeline does; each fragment takes the colour of the side its interpolated
// normal shows to the viewer.
const char* const kSmoothVertex = R"(
varying vec4 frontColour;
varying vec4 backColour;
varying vec3 eyeNormal;
varying vec3 eyePos;
void main() {
  gl_Position = ftransform();
  vec3 n = gl_NormalMatrix * gl_Normal;
  frontColour = shade(n, gl_Color, 0);
  backColour = twoSide ? shade(-n, gl_Color, 1) : frontColour;
  eyeNormal = n;
  eyePos = (gl_ModelViewMatrix * gl_Vertex).xyz;
}
)";

const char* const kSmoothFragment = R"(
varying vec4 frontColour;
varying vec4 backColour;
varying vec3 eyeNormal;
varying vec3 eyePos;
void main() {
  gl_FragColor = dot(eyeNormal, eyePos) <= 0.0 ? frontColour : backColour;
}
)";

// Flat: the plane of the fragment's triangle from the derivatives of the eye position, turned
// to the viewer. The stored face normal of a front face points to the viewer and that of a back
// face away from it, so this is the normal the fixed-function pipeline lights each side with:
// a back face is lit with the back material from the reversed stored normal (two-sided), or with
// the front material from the stored one.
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
  bool back = !gl_FrontFacing;
  gl_FragColor = shade(back && !twoSide ? -n : n, colour, back && twoSide ? 1 : 0);
}
)";

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

GLuint compile(GLenum type, const char* body, std::string& log) {
  const GLuint s = glCreateShader(type);
  const char* parts[] = {kVersion, kLighting, body};
  glShaderSource(s, 3, parts, nullptr);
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
  GLint lightDir = -1, halfDir = -1, ambientLight = -1, diffuseLight = -1, tracked = -1,
        emission = -1, ambientMaterial = -1, diffuseMaterial = -1, specular = -1,
        shininess = -1, twoSide = -1;

  bool build(const char* vertex, const char* fragment, std::string& log) {
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex, log);
    const GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragment, log) : 0;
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
    const auto at = [this](const char* name) { return glGetUniformLocation(id, name); };
    lightDir = at("lightDir");
    halfDir = at("halfDir");
    ambientLight = at("ambientLight");
    diffuseLight = at("diffuseLight");
    tracked = at("tracked");
    emission = at("emission");
    ambientMaterial = at("ambientMaterial");
    diffuseMaterial = at("diffuseMaterial");
    specular = at("specular");
    shininess = at("shininess");
    twoSide = at("twoSide");
    return true;
  }
  void release() {
    if (id) glDeleteProgram(id);
    id = 0;
  }
};

void normalise(float v[3]) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0)
    for (int k = 0; k < 3; ++k) v[k] /= len;
}

// The lighting state, read from the library, and the terms of the lighting equation that are
// the same for a whole draw; false when the state holds anything the programs do not reproduce.
struct LightState {
  bool twoSide = false;
  GLint tracked[2] = {0, 0};
  float lightDir[3] = {0, 0, 1}, halfDir[3] = {0, 0, 1}, ambientLight[3] = {},
        diffuseLight[3] = {};
  float emission[2][3] = {}, ambientMaterial[2][4] = {}, diffuseMaterial[2][4] = {},
        specular[2][3] = {}, shininess[2] = {};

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
    if (glIsEnabled(GL_COLOR_MATERIAL)) {
      GLint face = 0, parameter = 0;
      glGetIntegerv(GL_COLOR_MATERIAL_FACE, &face);
      glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &parameter);
      if (parameter != GL_AMBIENT_AND_DIFFUSE) return false;
      tracked[0] = face == GL_FRONT || face == GL_FRONT_AND_BACK;
      tracked[1] = face == GL_BACK || face == GL_FRONT_AND_BACK;
    }

    // The light's position is kept in eye coordinates; the half vector is the library's own for
    // an infinite viewer.
    for (int k = 0; k < 3; ++k) lightDir[k] = position[k];
    normalise(lightDir);
    for (int k = 0; k < 3; ++k) halfDir[k] = lightDir[k] + (k == 2 ? 1.0f : 0.0f);
    normalise(halfDir);
    GLfloat sceneAmbient[4], lightAmbient[4], lightDiffuse[4], lightSpecular[4];
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, sceneAmbient);
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, lightAmbient);
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);
    glGetLightfv(GL_LIGHT0, GL_SPECULAR, lightSpecular);
    for (int k = 0; k < 3; ++k) {
      ambientLight[k] = sceneAmbient[k] + lightAmbient[k];
      diffuseLight[k] = lightDiffuse[k];
    }
    for (int side = 0; side < 2; ++side) {
      const GLenum face = side == 0 ? GL_FRONT : GL_BACK;
      GLfloat e[4], s[4];
      glGetMaterialfv(face, GL_EMISSION, e);
      glGetMaterialfv(face, GL_AMBIENT, ambientMaterial[side]);
      glGetMaterialfv(face, GL_DIFFUSE, diffuseMaterial[side]);
      glGetMaterialfv(face, GL_SPECULAR, s);
      glGetMaterialfv(face, GL_SHININESS, &shininess[side]);
      for (int k = 0; k < 3; ++k) {
        emission[side][k] = e[k];
        specular[side][k] = s[k] * lightSpecular[k];
      }
    }
    return true;
  }
};

}  // namespace

struct MeshShader::Impl {
  int support = -1;  // -1 not tried yet, 0 unavailable, 1 built
  Program smooth, flat;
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
    if (!smooth.build(kSmoothVertex, kSmoothFragment, log) ||
        !flat.build(kFlatVertex, kFlatFragment, log)) {
      std::printf("The surface shaders could not be built (%s): the surface is lit by the fixed "
                  "pipeline.\n",
                  log.c_str());
      smooth.release();
      flat.release();
      return false;
    }
    support = 1;
    return true;
  }
};

MeshShader::MeshShader() : impl_(new Impl) {}
MeshShader::~MeshShader() = default;

bool MeshShader::begin(Kind kind) {
  Impl& d = *impl_;
  if (!d.ready()) return false;
  LightState s;
  if (!s.read(kind == Kind::ReducedSmooth)) return false;
  const Program& p = kind == Kind::Flat ? d.flat : d.smooth;
  glUseProgram(p.id);
  glUniform3fv(p.lightDir, 1, s.lightDir);
  glUniform3fv(p.halfDir, 1, s.halfDir);
  glUniform3fv(p.ambientLight, 1, s.ambientLight);
  glUniform3fv(p.diffuseLight, 1, s.diffuseLight);
  glUniform1iv(p.tracked, 2, s.tracked);
  glUniform3fv(p.emission, 2, &s.emission[0][0]);
  glUniform4fv(p.ambientMaterial, 2, &s.ambientMaterial[0][0]);
  glUniform4fv(p.diffuseMaterial, 2, &s.diffuseMaterial[0][0]);
  glUniform3fv(p.specular, 2, &s.specular[0][0]);
  glUniform1fv(p.shininess, 2, s.shininess);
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
  d.flat.release();
  d.support = -1;
}

}  // namespace planecut
