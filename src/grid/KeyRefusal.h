#pragma once
// While the refusal of a typed key is shown: the message box takes the focus from the grid's
// editor, and leaving the editor that way must not write the text typed so far into the record.
namespace velm::grid {

class KeyRefusalShown {
public:
    KeyRefusalShown() { ++depth(); }
    ~KeyRefusalShown() { --depth(); }
    KeyRefusalShown(const KeyRefusalShown&) = delete;
    KeyRefusalShown& operator=(const KeyRefusalShown&) = delete;
    static bool active() { return depth() > 0; }

private:
    static int& depth() {
        static int n = 0;   // the interface thread's only
        return n;
    }
};

}  // namespace velm::grid
