/*
 * Cuts an index range into one closure per worker and leaves running them to run_bands.
 */
#include "lv/foundation/parallel_bands.h"

#include "lv/foundation/band_pool.h"

#include <vector>

namespace lv {

void parallel_bands(int count, const std::function<void(int, int)>& body)
{
    if (count <= 0)
        return;
    const int n = band_worker_count();
    const int size = count / n;
    std::vector<std::function<void()>> bands;
    bands.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const int first = i * size;
        // Ten indices on 4 workers give bands of 2, 2, 2 and 4.
        const int last = i == n - 1 ? count : first + size;
        if (last > first)
            bands.emplace_back([&body, first, last] { body(first, last); });
    }
    run_bands(bands);
}

} // namespace lv
