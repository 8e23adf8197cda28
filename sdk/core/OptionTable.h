// The option table behind put_Option / get_Option: one row per plain id or
// indexed family, each row naming its put and its get. Rows live in group
// files beside the state they touch (docs/options.md says how to add one).
#pragma once
#include "sdk/core/OptionIds.h"
#include <zedracam.h>
#include <span>

namespace zedra {

class BaseImpl;

// A family row gets the whole id and takes the index from its low 24 bits.
using OptionPut = HRESULT (*)(BaseImpl& cam, OptionId id, int32_t value);
using OptionGet = HRESULT (*)(BaseImpl& cam, OptionId id, int32_t* value);

struct OptionRow {
    OptionId id;   // a plain id, or a family (top byte only)
    OptionPut put; // null: no put (E_INVALIDARG)
    OptionGet get; // null: no get (E_INVALIDARG)
};

// Shared answers.
HRESULT putNotImpl(BaseImpl&, OptionId, int32_t);   // read-only values whose put is E_NOTIMPL
HRESULT getNotImpl(BaseImpl&, OptionId, int32_t*);
// Writes value through out (E_POINTER for null).
inline HRESULT answerOption(int32_t* out, int32_t value)
{
    if (!out) return ZC_E_POINTER;
    *out = value;
    return ZC_S_OK;
}

// The groups, one per file.
std::span<const OptionRow> cameraOptionRows();   // OptionsCamera.cpp: values the camera object keeps
std::span<const OptionRow> formatOptionRows();   // OptionsFormat.cpp: pixel format, bit depth, binning byte
std::span<const OptionRow> engineOptionRows();   // OptionsEngine.cpp: values of the pipeline engine
std::span<const OptionRow> deviceOptionRows();   // OptionsDevice.cpp: the device and the processing settings
std::span<const OptionRow> listOptionRows();     // OptionsLists.cpp: sequencer, motors, timed trigger

// Every row of every group, sorted by id.
std::span<const OptionRow> optionTable();
// The row of a plain id or of an indexed id's family; null when none.
const OptionRow* findOptionRow(OptionId id);

} // namespace zedra
