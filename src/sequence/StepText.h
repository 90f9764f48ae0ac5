#pragma once

#include <string>

#include "sequence/Runner.h"

// A step's report in words, for every front end: the command line's lines,
// JSON and JUnit cases, and the window's sequence panel.
namespace sequence {

// "PASS", "FAIL", "SKIP", "RETRY", "WAIT", "STOP": the same in every language.
const char* VerdictWord(Verdict verdict);
// Where a step stands, as a person reads it: "等待中" for a step under way,
// "中断" for one the run ended in the middle of, in the language in use; the
// word above otherwise.
std::string VerdictText(Verdict verdict);
// "timeout", "mismatch"...: for machines.
const char* FailureWord(Failure failure);

// Where the step stands, with the iteration of each repeat around it and
// its name: "2.1 #3 numbered frames".
std::string StepTitle(const StepReport& report);

// The step's expect, when it has one.
const Expect* ExpectOf(const Step* step);

// Why the step failed, in one line of the language in use: for a reply
// that is not as wanted, the first byte that differs and what was wanted
// there. Empty for a step that did not fail.
std::string FailureText(const StepReport& report);

}  // namespace sequence
