#include "testworld/standin/state_layout.h"

void standin_state_layout_init(unsigned char*) {
    // Nothing is laid out yet: the stand-in answers only through its exports.
}
