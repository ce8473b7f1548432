// The text reply to "get_param_array": ids in signed decimal, values as
// "%.2f" prints them, byte for byte.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Shared/NetworkManager/CCommandsExecute.h"

namespace OrvexFX {
namespace {

std::string Text(const std::vector<uint32_t>& ids, const std::vector<double>& values) {
    return CCommandsExecute::ParametersArrayText(ids.data(), values.data(),
                                                 static_cast<uint32_t>(ids.size()));
}

TEST(CCommandsExecuteTest, TextReplyPairs) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::vector<uint32_t> ids;
        std::vector<double> values;
        const char* reply;
    } cases[] = {
        {{7, 12}, {1.5, -3}, "get_param_array_response 7=1.50,12=-3.00\n"},
        {{}, {}, "get_param_array_response "},
        // 1.005 and 2.675 lie just below their halves; 0.125 is a half and
        // goes to even, 0.375 too; small negatives keep their sign.
        {{1, 2, 3, 4, 5},
         {1.005, 2.675, 0.125, 0.375, 0.015},
         "get_param_array_response 1=1.00,2=2.67,3=0.12,4=0.38,5=0.01\n"},
        {{1, 2}, {-0.004, -0.0}, "get_param_array_response 1=-0.00,2=-0.00\n"},
        {{0xFFFFFFFFu, 0x80000000u},
         {1e22, -123456789.125},
         "get_param_array_response -1=10000000000000000000000.00,-2147483648=-123456789.12\n"},
        {{1, 2, 3, 4},
         {nan, -nan, inf, -inf},
         "get_param_array_response 1=nan,2=-nan,3=inf,4=-inf\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.ids, c.values), c.reply);
}

std::string PrintfReply(double value) {
    char line[400];
    std::snprintf(line, sizeof(line), "get_param_array_response 1=%.2f\n", value);
    return line;
}

// Values of every size and bit pattern, halves of a cent and their
// neighbours, the largest and the smallest: each as "%.2f" prints it.
TEST(CCommandsExecuteTest, TextReplyValuesAsPrintfGivesThem) {
    std::vector<double> values = {DBL_MAX,
                                  -DBL_MAX,
                                  DBL_TRUE_MIN,
                                  DBL_MIN,
                                  9007199254740992.0,
                                  9007199254740991.5,
                                  -9007199254740993.0,
                                  4503599627370495.5};
    for (int e = -1074; e <= 1023; ++e)
        values.push_back(std::ldexp(e % 2 != 0 ? -1.37 : 1.37, e));
    // n + k/8 are exact; the odd k are halves of a cent.
    for (int n = 0; n < 200; ++n)
        for (int k = 0; k < 8; ++k) {
            const double tie = n * 3.7 + k / 8.0 - (n % 2 != 0 ? 0 : 2000.0);
            values.push_back(tie);
            values.push_back(std::nextafter(tie, HUGE_VAL));
            values.push_back(std::nextafter(tie, -HUGE_VAL));
            values.push_back(n / 200.0 + k * 1e6);
        }
    std::mt19937_64 random(18);
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = random();
        if (i % 2 != 0)  // magnitudes a parameter takes
            bits = (bits & 0x800FFFFFFFFFFFFFull) | (uint64_t{1000 + bits % 70} << 52);
        double value = 0;
        std::memcpy(&value, &bits, sizeof(value));
        values.push_back(value);
    }
    int failures = 0;
    for (double value : values) {
        const uint32_t id = 1;
        const std::string reply = CCommandsExecute::ParametersArrayText(&id, &value, 1);
        EXPECT_EQ(reply, PrintfReply(value)) << std::hexfloat << value;
        if (reply != PrintfReply(value) && ++failures == 10)
            break;
    }
}

}  // namespace
}  // namespace OrvexFX
