// The recording delegate's class registration (one translation unit).
#include "WindowContainerSupport.h"

namespace containertest {

QO_DEFINE_CLASS(RecordingContainerDelegate, QOObject)
QO_ADOPTS(BrowserContainerTargeting)
QO_ADOPTS(BrowserContainerSearching)
QO_ADOPTS(BrowserContainerDelegate)
QO_END_CLASS

} // namespace containertest
