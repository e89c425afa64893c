#include "main_window/main_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(fit_into, fits_a_size_into_a_box_keeping_the_aspect)
{
    struct fit_case
    {
        double width, height, box_width, box_height;
        int result_width, result_height;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int most = std::numeric_limits<int>::max();
    for (const fit_case& c : {
             fit_case{1000, 500, 500, 285, 500, 250}, // wider than the box: full box width
             fit_case{500, 500, 500, 285, 285, 285},  // taller: full box height
             fit_case{1200, 800, 500, 500, 500, 333}, // truncated, not rounded
             fit_case{300, 1000, 500, 500, 150, 500}, //
             fit_case{1000, 3, 10, 10, 10, 0},        // a result may truncate to 0
             fit_case{0, 0, 500, 285, 0, 0},          // both 0 or below: nothing
             fit_case{-4, 0, 500, 285, 0, 0},         //
             fit_case{-1, -1, 500, 285, 0, 0},        //
             fit_case{0, 100, 500, 285, 0, 285},      // one side 0: a line of the box
             fit_case{100, 0, 500, 285, 500, 0},      //
             fit_case{nan, 5, 500, 285, 0, 285},      // no number: 0, never undefined
             fit_case{10, 1, 1e20, 1e20, most, most}, // limited to the int range
         }) {
        int w = -7;
        int h = -7;
        fit_into(c.width, c.height, c.box_width, c.box_height, w, h);
        EXPECT_EQ(w, c.result_width) << c.width << " x " << c.height;
        EXPECT_EQ(h, c.result_height) << c.width << " x " << c.height;
    }
}

} // namespace
