# The game's rand as the console runs it, for the synthetic ROM: steps the
# state at 0x800CCB30 by state * 1103515245 + 12345 and returns bits 16 to 30
# of the new state plus one. 13 words, the routine's size in the game.
    .set noreorder
    .set noat
    .text
    .globl rand_routine
rand_routine:
    lui   $t6, 0x800D
    lw    $t7, -0x34D0($t6)
    lui   $t8, 0x41C6
    ori   $t8, $t8, 0x4E6D
    multu $t7, $t8
    mflo  $t9
    addiu $t9, $t9, 12345
    sw    $t9, -0x34D0($t6)
    addiu $v0, $t9, 1
    srl   $v0, $v0, 16
    jr    $ra
    andi  $v0, $v0, 0x7FFF
    nop
