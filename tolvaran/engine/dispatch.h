// The kinds' table: for each kind its name, the instructions it needs, whether this
// processor runs them, and its kernel. Dispatch, tests, tools and the benchmark all take
// the kinds from here.
#pragma once

#include "engine.h"
#include "lanes.h"

struct EngineKindRow {
  EngineKind Kind;
  const char* Name;
  const char* InstructionSet;
  bool (*Supported)();
  KernelInfo (*Kernel)();
};

// The row of a kind (every value of EngineKind has one).
const EngineKindRow& ENGINE_KIND_ROW(EngineKind kind);

// The kernel of a kind; a kind the processor does not run gets the portable one.
KernelInfo KERNEL_OF(EngineKind kind);
