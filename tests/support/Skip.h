// A case that cannot run here skips with its reason, as GTEST_SKIP does, unless TESSARO_NO_SKIP=1
// (set by .ci/run) asks that every case run: then the same reason is a failure, so that a machine
// without the corpus, without root or without a tool cannot pass with cases left out.
//     if (!HaveCorpus())
//         TESSARO_SKIP() << "no corpus";
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace tessaro::test {

// True when TESSARO_NO_SKIP is "1".
inline bool EveryCaseMustRun()
{
    const char* value = std::getenv("TESSARO_NO_SKIP");
    return value != nullptr && std::string_view(value) == "1";
}

inline ::testing::TestPartResult::Type SkipOutcome()
{
    return EveryCaseMustRun() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

inline const char* SkipPrefix()
{
    return EveryCaseMustRun() ? "TESSARO_NO_SKIP=1 asks for every case, and this one cannot run here:" : "";
}

} // namespace tessaro::test

// What GTEST_SKIP() expands to, with the outcome chosen when it runs.
#define TESSARO_SKIP()                                                                                       \
    return ::testing::internal::AssertHelper(::tessaro::test::SkipOutcome(), __FILE__, __LINE__,             \
                                             ::tessaro::test::SkipPrefix()) = ::testing::Message()
