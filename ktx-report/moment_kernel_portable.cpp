// The moment engine's kernel (moment_kernel_body.h) for baseline x86-64 and any other processor.
#define MOMENT_KERNEL_NAME MOMENT_KERNEL_PORTABLE
#include "moment_kernel_body.h"
