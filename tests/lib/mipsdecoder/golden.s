# Every instruction the decoder knows, assembled and disassembled by GNU
# binutils at build time; the decoder test compares itself with that listing.
# Words the CPU does not define go in as .word and must decode as unknown.
        .set noreorder
        .set noat
        .set gp=64
        .text
start:
        nop
        j       start
        jal     forward
        beq     $4, $5, start
        beq     $0, $0, start
        beq     $4, $0, forward
        bne     $6, $7, forward
        bne     $6, $0, start
        blez    $8, start
        bgtz    $9, forward
        addi    $10, $11, -32768
        addiu   $sp, $sp, -24
        slti    $12, $13, 100
        sltiu   $14, $15, -1
        andi    $16, $17, 0xffff
        ori     $18, $19, 0x8000
        xori    $20, $21, 0x1234
        lui     $22, 0x8004
        beql    $23, $24, start
        bnel    $25, $0, forward
        blezl   $26, start
        bgtzl   $27, forward
        daddi   $28, $29, 16
        daddiu  $30, $31, -16
        ldl     $4, 0($5)
        ldr     $4, 7($5)
        lb      $2, -1($3)
        lh      $2, 2($gp)
        lwl     $6, 1($7)
        lw      $ra, 20($sp)
        lbu     $8, 0x7fff($9)
        lhu     $10, -2($11)
        lwr     $6, 4($7)
        lwu     $12, 8($13)
        sb      $14, 3($15)
        sh      $16, -4($17)
        swl     $18, 0($19)
        sw      $ra, 20($sp)
        sdl     $20, 0($21)
        sdr     $22, 7($23)
        swr     $24, 3($25)
        cache   0x10, -8($4)
        ll      $5, 0($6)
        lwc1    $f4, 8($sp)
        lld     $7, 16($8)
        ldc1    $f6, -8($sp)
        ld      $9, 24($10)
        sc      $11, 0($12)
        swc1    $f13, 12($sp)
        scd     $13, 0($14)
        sdc1    $f20, 32($sp)
        sd      $15, 40($16)
        sll     $4, $5, 3
        srl     $6, $7, 31
        sra     $8, $9, 1
        sllv    $4, $5, $6
        srlv    $7, $8, $9
        srav    $10, $11, $12
        jr      $ra
        jr      $25
        jalr    $ra, $25
        jalr    $5, $4
        syscall
        syscall 5
        break
        break   7
        break   7, 3
        sync
        mfhi    $2
        mthi    $3
        mflo    $4
        mtlo    $5
        dsllv   $6, $7, $8
        dsrlv   $9, $10, $11
        dsrav   $12, $13, $14
        mult    $4, $5
        multu   $6, $7
        div     $0, $8, $9
        divu    $0, $10, $11
        dmult   $12, $13
        dmultu  $14, $15
        ddiv    $0, $16, $17
        ddivu   $0, $18, $19
        add     $2, $3, $4
        addu    $5, $6, $7
        addu    $5, $6, $0
        sub     $8, $9, $10
        subu    $11, $12, $13
        subu    $11, $0, $13
        and     $14, $15, $16
        or      $17, $18, $19
        or      $17, $18, $0
        xor     $20, $21, $22
        nor     $23, $24, $25
        nor     $23, $24, $0
        slt     $2, $3, $4
        sltu    $5, $6, $7
        dadd    $8, $9, $10
        daddu   $11, $12, $13
        daddu   $11, $12, $0
        dsub    $14, $15, $16
        dsubu   $17, $18, $19
        tge     $4, $5
        tgeu    $4, $5, 7
        tlt     $6, $7
        tltu    $6, $7
        teq     $8, $9
        tne     $8, $9, 0x3ff
        dsll    $4, $5, 7
        dsrl    $6, $7, 8
        dsra    $8, $9, 9
        dsll32  $10, $11, 31
        dsrl32  $12, $13, 0
        dsra32  $14, $15, 1
        bltz    $4, start
        bgez    $5, forward
        bltzl   $6, start
        bgezl   $7, forward
        tgei    $4, 5
        tgeiu   $5, 6
        tlti    $6, -7
        tltiu   $7, 8
        teqi    $8, -5
        tnei    $9, 10
        bltzal  $10, start
        bgezal  $11, forward
        bgezal  $0, start
        bltzall $12, start
        bgezall $13, forward
        mfc0    $4, $12
        dmfc0   $5, $14
        mtc0    $6, $12
        dmtc0   $7, $9
        tlbr
        tlbwi
        tlbwr
        tlbp
        eret
        mfc1    $4, $f1
        dmfc1   $5, $f2
        cfc1    $6, $31
        cfc1    $6, $0
        mtc1    $7, $f3
        dmtc1   $8, $f4
        ctc1    $9, $31
        bc1f    start
        bc1t    forward
        bc1fl   start
        bc1tl   forward
        add.s   $f0, $f2, $f4
        sub.s   $f6, $f8, $f10
        mul.s   $f12, $f14, $f16
        div.s   $f18, $f20, $f22
        sqrt.s  $f0, $f2
        abs.s   $f4, $f6
        mov.s   $f8, $f10
        neg.s   $f12, $f14
        round.l.s $f0, $f2
        trunc.l.s $f4, $f6
        ceil.l.s $f8, $f10
        floor.l.s $f12, $f14
        round.w.s $f16, $f18
        trunc.w.s $f20, $f22
        ceil.w.s $f24, $f26
        floor.w.s $f28, $f30
        cvt.d.s $f0, $f2
        cvt.w.s $f4, $f6
        cvt.l.s $f8, $f10
        c.f.s   $f0, $f2
        c.un.s  $f0, $f2
        c.eq.s  $f0, $f2
        c.ueq.s $f0, $f2
        c.olt.s $f0, $f2
        c.ult.s $f0, $f2
        c.ole.s $f0, $f2
        c.ule.s $f0, $f2
        c.sf.s  $f0, $f2
        c.ngle.s $f0, $f2
        c.seq.s $f0, $f2
        c.ngl.s $f0, $f2
        c.lt.s  $f0, $f2
        c.nge.s $f0, $f2
        c.le.s  $f0, $f2
        c.ngt.s $f0, $f2
        add.d   $f0, $f2, $f4
        sub.d   $f6, $f8, $f10
        mul.d   $f12, $f14, $f16
        div.d   $f18, $f20, $f22
        sqrt.d  $f24, $f26
        abs.d   $f28, $f30
        mov.d   $f0, $f2
        neg.d   $f4, $f6
        round.l.d $f0, $f2
        trunc.l.d $f4, $f6
        ceil.l.d $f8, $f10
        floor.l.d $f12, $f14
        round.w.d $f16, $f18
        trunc.w.d $f20, $f22
        ceil.w.d $f24, $f26
        floor.w.d $f28, $f30
        cvt.s.d $f0, $f2
        cvt.w.d $f4, $f6
        cvt.l.d $f8, $f10
        c.f.d   $f0, $f2
        c.un.d  $f0, $f2
        c.eq.d  $f0, $f2
        c.ueq.d $f0, $f2
        c.olt.d $f0, $f2
        c.ult.d $f0, $f2
        c.ole.d $f0, $f2
        c.ule.d $f0, $f2
        c.sf.d  $f0, $f2
        c.ngle.d $f0, $f2
        c.seq.d $f0, $f2
        c.ngl.d $f0, $f2
        c.lt.d  $f0, $f2
        c.nge.d $f0, $f2
        c.le.d  $f0, $f2
        c.ngt.d $f0, $f2
        cvt.s.w $f0, $f2
        cvt.d.w $f4, $f6
        cvt.s.l $f8, $f10
        cvt.d.l $f12, $f14
forward:
        # Unknown words: unused opcodes, SPECIAL and REGIMM codes, COP0 and
        # COP1 selectors and functions.
        .word   0x4c000000
        .word   0x70000000
        .word   0x7c000000
        .word   0xec000000
        .word   0x00000001
        .word   0x00000005
        .word   0x0000000a
        .word   0x00000028
        .word   0x00000039
        .word   0x04040000
        .word   0x04150000
        .word   0x40600000
        .word   0x42000003
        .word   0x44600000
        .word   0x45800000
        .word   0x46000018
        .word   0x46200021
        .word   0x46800000
        .word   0x46a00024
        .word   0x46c00000
        # Known instructions with a must-be-zero field set: data to GNU and
        # unknown to the decoder.
        .word   0x18a10003      # blez with rt 1
        .word   0x1ca10003      # bgtz with rt 1
        .word   0x3c258004      # lui with rs 1
        .word   0x00a52080      # sll with rs 5
        .word   0x00a10008      # jr with rt 1
        .word   0x00a00048      # jr with sa 1
        .word   0x00a1f809      # jalr with rt 1
        .word   0x00202010      # mfhi with rs 1
        .word   0x00852818      # mult with rd 5
        .word   0x0085101a      # div with rd 2
        .word   0x00a52061      # addu with sa 1
        .word   0x0000004f      # sync with sa 1
        .word   0x42100018      # eret with rs bits set
        .word   0x40046001      # mfc0 with low bits set
        .word   0x44040801      # mfc1 with low bits set
        .word   0x44c6f801      # ctc1 with low bits set
        .word   0x46022005      # abs.s with ft 2
        .word   0x460220b2      # c.eq.s with fd 2
        .word   0x46820020      # cvt.s.w with ft 2
