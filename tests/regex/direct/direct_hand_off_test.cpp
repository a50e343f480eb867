// A run shared with the helper thread survives an exception on the calling thread
// after the helper was given its work (memory running out while the run is planned or
// its search set up): the exception reaches the caller only once the helper is done
// with the run's state, and the next runs find what they should. The allocation that
// fails is chosen by counting this thread's allocations; under the sanitizers a helper
// left on the unwound frame shows as a race or a use of freed stack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "regex/direct/direct_matcher.h"
#include "regex/regexp.h"
#include "support/gbk.h"

namespace {

// This thread's allocations before the one that fails; negative: none fails.
thread_local long allocations_before_failure = -1;

void* allocate(std::size_t size, std::size_t alignment) {
    if (allocations_before_failure >= 0 && allocations_before_failure-- == 0) {
        throw std::bad_alloc();
    }
    size = size == 0 ? 1 : size;
    void* p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(size)
                  : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size) {
    return allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, alignof(std::max_align_t));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, alignof(std::max_align_t));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, static_cast<std::size_t>(alignment));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, static_cast<std::size_t>(alignment));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace xlt::regex {
namespace {

using direct::DirectMatcher;
using xlt::test::G;

std::vector<std::uint32_t> run_shared(const DirectMatcher& direct, const std::string& text,
                                      bool& ran) {
    std::vector<std::uint32_t> offsets;
    ran = direct.run(text, true, offsets, nullptr, 0);
    return offsets;
}

TEST(RegExpDirectTest, AnExceptionAfterTheHandOffWaitsForTheHelper) {
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += G("<td>价格" + std::to_string(i) + "</td>\n");
    }
    RegExp re;
    re.set_pattern(u"<td>([\\S\\s]*?)</td>");
    const DirectMatcher* direct = re.direct_matcher();
    ASSERT_NE(direct, nullptr);
    bool ran = false;
    const std::vector<std::uint32_t> expected = run_shared(*direct, text, ran);
    ASSERT_TRUE(ran);
    ASSERT_EQ(expected.size(), 300u * 4);
    // Each allocation of the run in turn fails, until a run needs no more than that.
    int failed_runs = 0;
    for (long before = 0;; ++before) {
        bool threw = false;
        std::vector<std::uint32_t> got;
        allocations_before_failure = before;
        try {
            got = run_shared(*direct, text, ran);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const bool spare = allocations_before_failure >= 0;
        allocations_before_failure = -1;
        if (threw) {
            ++failed_runs;
        } else {
            EXPECT_TRUE(ran) << "allocation " << before;
            EXPECT_EQ(got, expected) << "allocation " << before;
        }
        // Whatever happened to the last run, the next finds every match.
        const std::vector<std::uint32_t> again = run_shared(*direct, text, ran);
        ASSERT_TRUE(ran) << "after allocation " << before << " failed";
        ASSERT_EQ(again, expected) << "after allocation " << before << " failed";
        if (!threw && spare) {
            break;
        }
    }
    EXPECT_GT(failed_runs, 0);
}

}  // namespace
}  // namespace xlt::regex
