// STUB: placeholder until this stage is implemented.
#include "picker/front_end.h"

namespace calfirst {

int SpectralPeakBin(float*, float*, int) { return 1; }

}  // namespace calfirst
