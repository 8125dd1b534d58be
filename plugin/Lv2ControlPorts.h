#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The parameters as LV2 input control ports, which the host owns and may write at any time.
//
// A port is read only when its value changes. Every port starts out at the parameter's default,
// as a host sets it before the first block, so a saved state restored beneath ports the host left
// at their defaults (a session or preset that has no port values) keeps its values; a host value
// that moves a port always wins. Out-of-range values are clamped and NaN is ignored (the last value
// holds).
//
// The editor changes the processor's parameters directly and tells the host with a port write,
// which comes back on the port a block or more later: that echo is dropped, so the parameter does
// not jump back while the user is still dragging.
class Lv2ControlPorts
{
public:
    struct Range
    {
        float minimum, maximum, defaultValue;
    };

    explicit Lv2ControlPorts (const std::vector<Range>& ranges);

    int size() const noexcept { return static_cast<int> (ports.size()); }

    // Host thread, before run: where the host keeps the port's value (null: disconnected).
    void connect (int index, const float* data) noexcept;

    // Audio thread, once per run: calls apply (index, value) for each port the host has changed
    // since the last run, with the value clamped to the port's range.
    template <typename Apply>
    void readChanges (Apply&& apply) noexcept
    {
        for (int i = 0; i < size(); ++i)
        {
            float value;
            if (takeChange (i, value))
                apply (i, value);
        }
    }

    // Editor thread: the editor is about to write value to the port.
    void noteEditorWrite (int index, float value) noexcept;

    // The LV2 unit (as a Turtle name) of the parameter with this ID, or empty when it has none.
    static std::string unitOf (const std::string& parameterId);

private:
    struct Port
    {
        Range range {};
        std::atomic<const float*> data { nullptr };
        // The last value the port held, and the editor's pending write (NaN: none).
        std::atomic<float> lastSeen { 0.0f };
        std::atomic<float> editorWrite { 0.0f };
    };

    bool takeChange (int index, float& value) noexcept;

    std::vector<Port> ports;
};
