#pragma once

#include <functional>

namespace lv {

// Runs body(first, last) over the index range [0, count) in bands on the process-wide band pool
// (band_pool.h) and returns when every band is done. The range is cut as the image band processing cuts rows: as
// many bands as band_worker_count(), the last one taking the remainder, empty bands skipped. A
// body that throws: the call rethrows the first exception once every band has ended. Calls may
// overlap and nest (see run_bands).
void parallel_bands(int count, const std::function<void(int, int)>& body);

} // namespace lv
