#include "app/view_state.h"

namespace planecut {

ViewState& viewState() {
  static ViewState state;
  return state;
}

}  // namespace planecut
