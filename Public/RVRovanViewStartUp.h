// What a host can make ahead while its display opens, so that the view's first rows do not wait
// for it: the icon theme's index (read by the view's first symbol image), the collator of the
// type-select keys and those of the current locale's name order (the first sort, whose threads
// would wait while one of them made them). Made on threads of their own from the moment the
// object is made; the first user of each waits for it if it is not done.
//
// Make it before the display opens (opening it changes the environment, which is read at once and
// handed to the threads) and keep it until the view is torn down; ending it joins the threads.
// Main thread only.
#pragma once

#include "Public/RVRovanKitExport.h"

#include <thread>
#include <vector>

class ROVANKIT_EXPORT RVRovanViewStartUp {
public:
    RVRovanViewStartUp();
    ~RVRovanViewStartUp();
    RVRovanViewStartUp(const RVRovanViewStartUp&) = delete;
    RVRovanViewStartUp& operator=(const RVRovanViewStartUp&) = delete;

private:
    std::vector<std::thread> fThreads;
};
