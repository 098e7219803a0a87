// The moment kernel of each engine kind: the rows follow the kinds' table (dispatch.h),
// so the kind that scans also simulates.
#include "moment_kernel.h"

MomentKernel MOMENT_KERNEL_OF(EngineKind kind) {
#if defined(KTX_MOMENT_X86)
  if (ENGINE_SUPPORTED(kind)) {
    switch (kind) {
      case ENGINE_AVX512:
        return MOMENT_KERNEL_AVX512();
      case ENGINE_AVX2:
        return MOMENT_KERNEL_AVX2();
      case ENGINE_PORTABLE:
        break;
    }
  }
#else
  (void)kind;
#endif
  return MOMENT_KERNEL_PORTABLE();
}
