// Linux-only code in a linux/ folder is what the check allows.
int allowed() { return accept4(0, nullptr, nullptr, 0); }
