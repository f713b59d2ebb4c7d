/*
 * Defines the runtime class of the controller that the browser tests share.
 */
#include "tests/Browser/BrowserViewControllerTestSupport.h"

namespace bvctest {

QO_DEFINE_CLASS(TestBrowserViewController, RV_TBrowserViewController)
QO_END_CLASS

} // namespace bvctest
