#pragma once
// pxlib's header carries no extern "C" guard of its own.
extern "C" {
#include <paradox.h>
}
