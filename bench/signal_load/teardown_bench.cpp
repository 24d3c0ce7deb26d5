// Teardown cost of the call table: a desk with many calls leaves, against a desk with few. Prints the time
// per removed call for each and their ratio; a table whose operations cost the same whatever one desk's
// number of calls keeps the ratio near 1 (cache effects aside), a quadratic one grows it with the count.
//
//   teardown_bench [many, default 64000] [few, default 16] [repeats, default 5]

#include "call_table.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace marlox::signaling;
using Clock = std::chrono::steady_clock;

namespace {

// A table of `total` calls, each target desk holding `perTarget` of them (placed by callers of 16 calls
// each); then every target leaves in turn. Returns nanoseconds per removed call. Both sides of the
// comparison remove the same number of calls from tables of the same size: only how the calls are spread
// over desks differs.
double nanosecondsPerCall(std::size_t total, std::size_t perTarget, std::size_t repeats)
{
    double elapsed = 0;
    for (std::size_t r = 0; r < repeats; ++r) {
        MemoryCallTable table;
        const std::size_t targets = total / perTarget;
        for (std::size_t i = 0; i < targets * perTarget; ++i) {
            const std::string session = std::to_string(r) + "-" + std::to_string(i) + "-0123456789abcdef0123456789";
            table.add(session,
                      Call{"caller-" + std::to_string(i / 16), "target-" + std::to_string(i % targets), false});
        }
        const auto start = Clock::now();
        std::size_t removed = 0;
        for (std::size_t t = 0; t < targets; ++t)
            removed += table.removeAllOf("target-" + std::to_string(t)).size();
        elapsed += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        if (removed != targets * perTarget || table.size() != 0)
            std::abort();
    }
    return elapsed / double(total * repeats);
}

} // namespace

int main(int argc, char **argv)
{
    const std::size_t many = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64000;
    const std::size_t few = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 16;
    const std::size_t repeats = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 5;
    double fewCost = 0, manyCost = 0;
    // Alternated, the best of each kept: the machine is shared.
    for (std::size_t i = 0; i < repeats; ++i) {
        const double f = nanosecondsPerCall(many, few, 1);
        const double m = nanosecondsPerCall(many, many, 1);
        fewCost = i == 0 ? f : std::min(fewCost, f);
        manyCost = i == 0 ? m : std::min(manyCost, m);
    }
    std::printf("call table teardown, %zu calls in the table: desks with %zu calls each %.1f ns per call, one "
                "desk with %zu calls %.1f ns per call; ratio %.2f [<= 2]\n",
                many, few, fewCost, many, manyCost, manyCost / fewCost);
    return 0;
}
