#include "recompiler/instruction_decoder.h"

#include "mipsdecoder/instruction.h"

namespace Recompiler {

void configure_instruction_decoder() {
    mipsdecoder::PseudoForms forms = mipsdecoder::pseudo_forms();
    forms.beqz = false;
    forms.bnez = false;
    forms.move = false;
    forms.not_ = false;
    forms.bal = false;
    mipsdecoder::set_pseudo_forms(forms);
}

} // namespace Recompiler
