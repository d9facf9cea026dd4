/* The mod as one section from 0x80000000: code, constants, data and the
 * zero-filled data, so that every relocation targets that one section. */
SECTIONS {
  . = 0x80000000;
  .text : {
    *(.text .text.*)
    *(.rodata .rodata.*)
    *(.data .data.* .sdata .sdata.*)
    *(.bss .bss.* .sbss .sbss.* COMMON)
    . = ALIGN(16);
  }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment) *(.gnu.attributes) *(.mdebug*) *(.note*) }
}
