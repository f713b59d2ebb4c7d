#include "Browser/TTypeSelect.h"

QO_DEFINE_PROTOCOL(TTypeSelectDelegate,
                   {"typeSelectCandidateNodes", "typeSelectGetSelectedNodes:", "typeSelectNode:"})
