#pragma once

namespace planecut {

// How far one press of a plane key moves the plane, and how far a plane drag turns it per pixel.
// Until the user sets them they are the fixed steps: 0.02 display units per shift, and
// rotScale x 0.1 radians per turn (rotScale being the view's rotation rate in degrees per pixel,
// 0.2 at start, so 0.02 radians), formed exactly as the keys and the drag always formed them.
struct PlaneSteps {
  static constexpr float kFixedShift = 0.02f;

  float shift = kFixedShift;  // display units per shift key press
  float turn = 0.0f;          // radians per turn key press and per drag pixel; 0: the fixed step

  // Angle of one turn key press in the direction sign (+1 or -1).
  float keyTurn(double sign, float rotScale) const {
    return turn > 0.0f ? static_cast<float>(sign * turn)
                       : static_cast<float>(sign * rotScale * 0.1);
  }
  // Angle of a plane drag over the given pixels.
  float dragTurn(int pixels, float rotScale) const {
    return turn > 0.0f ? static_cast<float>(pixels * static_cast<double>(turn))
                       : static_cast<float>(pixels * rotScale * 0.1);
  }
  // Radians per key press, as keyTurn(+1) gives it.
  float turnRadians(float rotScale) const { return keyTurn(1.0, rotScale); }
};

}  // namespace planecut
