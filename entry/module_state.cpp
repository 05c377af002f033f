/*
 * Keeps one zero-initialised ModuleState and hands every caller the same reference.
 */
#include "entry/module_state.h"

namespace picf {

ModuleState& Module() {
    static ModuleState state{};
    return state;
}

}  // namespace picf
