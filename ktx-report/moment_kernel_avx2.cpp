// The moment engine's kernel (moment_kernel_body.h) built for this unit's instruction set.
#define MOMENT_KERNEL_NAME MOMENT_KERNEL_AVX2
#include "moment_kernel_body.h"
