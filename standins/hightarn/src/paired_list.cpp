// The devices paired through the wizard, kept beside the simulated devices' state.
#include "objects.h"

LHM_EXPORT LHMRESULT LHMPeSvcCreate(void) {
    return LHM_S_OK;
}

// A second build leaves this entry out, as a library without it would.
#ifndef LW_HIGHTARN_WITHOUT_PAIRED_DEVICES
LHM_EXPORT LHMRESULT LHMAddPairedDevice(const LHMPairedDeviceRecord* record) {
    if (!record || record->version != 1 || record->size != sizeof(LHMPairedDeviceRecord) ||
        !record->name || !record->guidText) {
        return LHM_E_INVALIDARG;
    }
    return hightarn::AppendRecord("paired.list", hightarn::RecordText(record->guidText) + '\t' +
                                                     hightarn::RecordText(record->name))
               ? LHM_S_OK
               : LHM_E_FAIL;
}
#endif
