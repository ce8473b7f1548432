#include <gtest/gtest.h>

#include <vector>

#include "Shared/CAPOContainer.h"

namespace OrvexFX {
namespace {

// Handles with no effect attached: the container only stores the addresses.
struct Handles {
    ZelmContext ctx[4] = {};
    CAPOContainer container;
    Handles() {
        // Registered out of order: walks still go in address order.
        for (int i : {2, 0, 3, 1})
            container.AddAPO(&ctx[i]);
    }
};

TEST(CAPOContainer, ForEachWalksInAddressOrderAndStopsOnFalse) {
    Handles h;
    std::vector<ZelmContext*> seen;
    h.container.ForEach([&](ZelmContext* p) { seen.push_back(p); });
    EXPECT_EQ(seen, (std::vector<ZelmContext*>{&h.ctx[0], &h.ctx[1], &h.ctx[2], &h.ctx[3]}));

    seen.clear();
    h.container.ForEach([&](ZelmContext* p) {
        seen.push_back(p);
        return p != &h.ctx[1];
    });
    EXPECT_EQ(seen, (std::vector<ZelmContext*>{&h.ctx[0], &h.ctx[1]}));
    EXPECT_EQ(h.container.GetFirstAPO(), &h.ctx[0]);
}

TEST(CAPOContainer, VisitorMayReenterAndRemoveTheHandleItIsGiven) {
    Handles h;
    size_t visited = 0;
    h.container.ForEach([&](ZelmContext* p) {
        ++visited;
        EXPECT_TRUE(h.container.ContainsAPO(p));  // the lock is recursive
        h.container.RemoveAPO(p);
    });
    EXPECT_EQ(visited, 4u);
    EXPECT_EQ(h.container.GetAPOCount(), 0u);
    EXPECT_EQ(h.container.GetFirstAPO(), nullptr);
    h.container.AddAPO(&h.ctx[0]);
    h.container.AddAPO(&h.ctx[0]);  // a second registration changes nothing
    EXPECT_EQ(h.container.GetAPOCount(), 1u);
}

}  // namespace
}  // namespace OrvexFX
