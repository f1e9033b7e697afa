// One of the module's optional switches (its line-end view, its reads on a
// thread) on for one import and off again on every way out: the module
// works with it for as long as this lives, also when a file on removable
// media is opened again for every block. A module without the switch is
// left as it is.
#pragma once

namespace ptx::host {

class ModuleSwitchDuring {
public:
    using Set = void (*)(int);
    ModuleSwitchDuring(Set set, bool on) : set_(on ? set : nullptr) {
        if (set_ != nullptr) set_(1);
    }
    ~ModuleSwitchDuring() {
        if (set_ != nullptr) set_(0);
    }
    ModuleSwitchDuring(const ModuleSwitchDuring&) = delete;
    ModuleSwitchDuring& operator=(const ModuleSwitchDuring&) = delete;

private:
    Set set_;
};

}  // namespace ptx::host
