#include "Lv2ControlPorts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Two ports: 0 to 4 (default 2) and -1 to 1 (default -0.4), with the host's storage for them.
struct PortsFixture : ::testing::Test
{
    Lv2ControlPorts ports { { { 0.0f, 4.0f, 2.0f }, { -1.0f, 1.0f, -0.4f } } };
    float host[2] { 2.0f, -0.4f };

    void SetUp() override
    {
        ports.connect (0, &host[0]);
        ports.connect (1, &host[1]);
    }

    std::vector<std::pair<int, float>> run()
    {
        std::vector<std::pair<int, float>> changes;
        ports.readChanges ([&] (int index, float value) { changes.emplace_back (index, value); });
        return changes;
    }
};

using Changes = std::vector<std::pair<int, float>>;
} // namespace

TEST_F (PortsFixture, PortsLeftAtTheirDefaultsChangeNothing)
{
    // A state restored beneath ports the host left at their defaults keeps its values.
    EXPECT_EQ (run(), Changes {});
    EXPECT_EQ (run(), Changes {});
}

TEST_F (PortsFixture, AHostValueIsReadOnceWhenItChangesAndClampedToTheRange)
{
    struct Case
    {
        float written, applied;
    };
    for (const auto& [written, applied] : { Case { 3.0f, 3.0f }, Case { 9.0f, 4.0f }, Case { -2.0f, 0.0f },
                                            Case { std::numeric_limits<float>::infinity(), 4.0f } })
    {
        host[0] = written;
        EXPECT_EQ (run(), (Changes { { 0, applied } })) << written;
        EXPECT_EQ (run(), Changes {}) << written;
    }

    // Back to the default is a change too, once the port has moved away from it.
    host[0] = 2.0f;
    EXPECT_EQ (run(), (Changes { { 0, 2.0f } }));
}

TEST_F (PortsFixture, NaNIsIgnoredAndTheLastValueHolds)
{
    host[1] = 0.5f;
    EXPECT_EQ (run(), (Changes { { 1, 0.5f } }));
    host[1] = kNaN;
    EXPECT_EQ (run(), Changes {});
    host[1] = 0.5f;
    EXPECT_EQ (run(), Changes {});
    host[1] = 0.25f;
    EXPECT_EQ (run(), (Changes { { 1, 0.25f } }));
}

TEST_F (PortsFixture, TheEditorsOwnWriteComingBackIsDroppedOnce)
{
    // The editor moved to 0.6 and wrote it; the host hands the write back a block later.
    ports.noteEditorWrite (1, 0.6f);
    host[1] = 0.6f;
    EXPECT_EQ (run(), Changes {});

    // Later the host's automation plays 0.1 and then 0.6: both are the host's own.
    host[1] = 0.1f;
    EXPECT_EQ (run(), (Changes { { 1, 0.1f } }));
    host[1] = 0.6f;
    EXPECT_EQ (run(), (Changes { { 1, 0.6f } }));

    // An older write of the editor's arriving after a newer one is the host's value to apply.
    ports.noteEditorWrite (1, 0.9f);
    host[1] = 0.7f;
    EXPECT_EQ (run(), (Changes { { 1, 0.7f } }));
    host[1] = 0.9f;
    EXPECT_EQ (run(), Changes {});

    // A write of the value the port already holds leaves no echo behind.
    ports.noteEditorWrite (1, 0.9f);
    host[1] = 0.2f;
    run();
    host[1] = 0.9f;
    EXPECT_EQ (run(), (Changes { { 1, 0.9f } }));
}

TEST_F (PortsFixture, DisconnectedAndUnknownPortsAreSkipped)
{
    ports.connect (0, nullptr);
    ports.connect (7, &host[0]);
    ports.noteEditorWrite (-1, 1.0f);
    host[0] = 4.0f;
    host[1] = 1.0f;
    EXPECT_EQ (run(), (Changes { { 1, 1.0f } }));
}
