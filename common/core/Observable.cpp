// hxc::BaseObservable: the one compiled instance of the value-less observable.
#include "common/core/Observable.h"

namespace hxc {

template class BaseObservable<>;

} // namespace hxc
