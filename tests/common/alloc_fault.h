// Injected allocation failures.
#ifndef ZELAC_TESTS_COMMON_ALLOC_FAULT_H
#define ZELAC_TESTS_COMMON_ALLOC_FAULT_H

#include "core/zelcore.h"

namespace zeltest {

// While alive, the k-th zelMalloc call from construction on returns null.
class FailAllocation {
public:
    explicit FailAllocation(int k) { zelcoreTestFailAllocation(k); }
    ~FailAllocation() { zelcoreTestFailAllocation(0); }
    FailAllocation(const FailAllocation&) = delete;
    FailAllocation& operator=(const FailAllocation&) = delete;
};

}  // namespace zeltest

#endif  // ZELAC_TESTS_COMMON_ALLOC_FAULT_H
