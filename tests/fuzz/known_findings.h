// Faults that the fuzz targets find and whose fix is being made elsewhere. While a flag is 1 its
// target keeps away from the inputs that show the fault, so the campaigns stay green; building
// with the flag at 0 (for example -DZELAC_FUZZ_KNOWN_SOME_FAULT=0) shows the finding. The flag is
// deleted with the fix. A flag reads:
//
//   // What fails, in which export, and how the target keeps away from it.
//   #ifndef ZELAC_FUZZ_KNOWN_SOME_FAULT
//   #define ZELAC_FUZZ_KNOWN_SOME_FAULT 1
//   #endif
//
// None is pending.
#ifndef ZELAC_TESTS_FUZZ_KNOWN_FINDINGS_H
#define ZELAC_TESTS_FUZZ_KNOWN_FINDINGS_H

#endif  // ZELAC_TESTS_FUZZ_KNOWN_FINDINGS_H
