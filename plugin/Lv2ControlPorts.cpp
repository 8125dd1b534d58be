/*
 * Tracks each LV2 control port's last value so that the audio thread acts only on changes and
 * drops the echoes of the editor's own writes. Every field is an atomic with relaxed ordering, and
 * each field is read or written on its own.
 */
#include "Lv2ControlPorts.h"

#include "FloatCompare.h"
#include "ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// NaN marks "no pending write". Since NaN never compares equal, no clamped value can match it.
constexpr float kNoWrite = std::numeric_limits<float>::quiet_NaN();
}

Lv2ControlPorts::Lv2ControlPorts (const std::vector<Range>& ranges) : ports (ranges.size())
{
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        ports[i].range = ranges[i];
        // Because ports start at their default, a host that leaves a port at its default reports
        // no change.
        ports[i].lastSeen.store (ranges[i].defaultValue, std::memory_order_relaxed);
        ports[i].editorWrite.store (kNoWrite, std::memory_order_relaxed);
    }
}

void Lv2ControlPorts::connect (int index, const float* data) noexcept
{
    if (index >= 0 && index < size())
        ports[static_cast<size_t> (index)].data.store (data, std::memory_order_relaxed);
}

// index must be in range; readChanges only passes 0 to size() - 1.
bool Lv2ControlPorts::takeChange (int index, float& value) noexcept
{
    auto& port = ports[static_cast<size_t> (index)];
    const auto* data = port.data.load (std::memory_order_relaxed);
    if (data == nullptr)
        return false;

    const auto raw = *data;
    if (std::isnan (raw) || FloatCompare::exactlyEqual (raw, port.lastSeen.load (std::memory_order_relaxed)))
        return false;

    port.lastSeen.store (raw, std::memory_order_relaxed);
    // lastSeen keeps the raw value rather than the clamped one. For example, with a maximum of
    // 100, a raw 150 applies 100, and a repeated 150 is then no change.
    value = std::clamp (raw, port.range.minimum, port.range.maximum);

    auto pending = port.editorWrite.load (std::memory_order_relaxed);
    // If the pending editor write equals this value, the compare-exchange clears it and the change
    // is reported as not taken, so an echo is dropped once. Any other value is reported.
    return ! (FloatCompare::exactlyEqual (pending, value)
              && port.editorWrite.compare_exchange_strong (pending, kNoWrite, std::memory_order_relaxed));
}

void Lv2ControlPorts::noteEditorWrite (int index, float value) noexcept
{
    if (index < 0 || index >= size())
        return;

    // A write of the value the port already holds changes nothing on the port, so no echo comes.
    auto& port = ports[static_cast<size_t> (index)];
    port.editorWrite.store (
        FloatCompare::exactlyEqual (value, port.lastSeen.load (std::memory_order_relaxed)) ? kNoWrite : value,
        std::memory_order_relaxed);
}

std::string Lv2ControlPorts::unitOf (const std::string& parameterId)
{
    if (parameterId == ParameterIds::kAttack || parameterId == ParameterIds::kRelease)
        return "units:pc";
    if (parameterId == ParameterIds::kDepth)
        return "units:coef";
    return {};
}
