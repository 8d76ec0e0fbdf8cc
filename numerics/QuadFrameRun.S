/* The velocity field's sum over a run of closed four-rib frames at one
 * point, in hand-scheduled x87 code.
 *
 *   size_t RunVelocityAsm(const TQuadFrame* frames, size_t count,
 *                               const TKernelPoint* point, Extended v[3]);
 *
 * frames and point come from PrepareQuadRun and PrepareKernelPoint, which
 * also bound the coordinates (see RCORNER).
 *
 * For each frame in order: the proximity scan over its corners, the frame's
 * unit velocity (its four rib velocities added to the zero vector in rib
 * order) and v := v + that velocity * gamma, component by component. Every
 * operation is the one the plain rib-by-rib code performs, on the same
 * operands, rounded to 80 bits. Returns the number of frames done (added, or
 * left out by the proximity rule) and leaves v as after the last of them.
 * It stops before a frame it cannot finish bit for bit on this path (a point
 * within about 1e-8 rib lengths of a rib's line, a corner distance within
 * four doubles of h, any infinite or NaN value, a -0 in v); the caller sums
 * that frame itself and calls again from the next one.
 *
 * The reference this must match bit for bit is the C++ prepared-frame path,
 * PreparedFrameVelocityOutside in FrameKernel.cpp (itself RibVelocity summed rib
 * by rib); RunVelocity calls this only while RunKernelInUse().
 *
 * Why it is exact - the cost model, the two passes, the threshold test that
 * stands in for RibVelocity's, the near check against h, the exact pairs and
 * the signs of zero - is written out in QuadFrameRun.md beside this file.
 */

/* TQuadFrame: corners 0..3 of 112 bytes each, then gamma. */
#define CORNER 112
#define AX 0
#define AY 16
#define AZ 32
#define R0X 48
#define R0Y 64
#define R0Z 80
#define S0 96
#define GAMMA 448
#define FRAME 512
#define FRAME_SHIFT 9

/* TKernelPoint: the point's coordinates and the proximity distance h. */
#define PX 0
#define PY 16
#define PZ 32
#define PH 48

/* The stack frame (no parentheses in these: GAS reads "(" as a base
 * register): the four factors of pass 1 (80-bit), the doubles of the current
 * corner's distance, P and den for the tests, rib 3's d2/len (80-bit), and
 * the corner vectors r_j as pairs at R(j, c). */
#define F(k) 16*k
#define LEN 64
#define PROD 72
#define DEN 80
#define Q3 96
#define R(j, c) 112+48*j+16*c
#define LOCALS 312     /* keeps %rsp 16-byte aligned after the four pushes */

#define SURE_MARGIN_BITS 0x3bf4a90ceafff9df     /* 7e-20 */

        .section .rodata
        .balign 16
kPi4:   /* 4 pi as the nearest Extended value, 12.566370614359172954, as hi + lo */
        .quad   0x402921fb54442d18
        .quad   0x3cc1a80000000000

        .text

/* Pushes the exact pair at off(base): hi + lo. */
.macro LDP off, base
        fldl    \off(\base)
        faddl   \off+8(\base)
.endm

/* The tests run on the integer unit. Registers:
 *   rbx  the bits of h's double      r12  58 << 52
 *   r13  the bits of 7e-20           r14  the bits of +infinity
 *   r9b  a corner closer than h      r10b a frame this path cannot finish
 * Positive doubles order as their bits do. */

/* The corner's distance len (its double at LEN) against h: more than four
 * doubles below h's double, len < h; more than four above, len > h (each
 * double is within half a step of its value); in between, the frame goes to
 * the caller. len is never negative; NaN lies above every finite double. */
.macro NEARCHECK
        movq    LEN(%rsp), %rax
        subq    %rbx, %rax
        cmpq    $-4, %rax
        setl    %r11b
        orb     %r11b, %r9b
        addq    $4, %rax
        cmpq    $8, %rax
        setbe   %r11b
        orb     %r11b, %r10b
.endm

/* The threshold test of a rib, on the doubles of P (at PROD) and den (at
 * DEN): P's finite, den's finite and above both 7e-20 and P's bits less
 * 58 << 52, which are those of P * 2^-58 (or negative when P is too small,
 * and the margin decides). NaNs of either sign fail. */
.macro SURECHECK
        movq    PROD(%rsp), %r11
        cmpq    %r14, %r11
        setge   %al
        orb     %al, %r10b
        subq    %r12, %r11
        cmpq    %r13, %r11
        cmovlq  %r13, %r11
        movq    DEN(%rsp), %rax
        cmpq    %r11, %rax
        setle   %r11b
        orb     %r11b, %r10b
        cmpq    %r14, %rax
        setge   %al
        orb     %al, %r10b
.endm

/* Marks the frame as troubled when v's component at off(%rcx) is -0
 * (mantissa zero, sign and exponent 0x8000). */
.macro CHECK_NEGZERO off
        cmpq    $0, \off(%rcx)
        sete    %r11b
        cmpw    $0x8000, \off+8(%rcx)
        sete    %al
        andb    %al, %r11b
        orb     %r11b, %r10b
.endm

/* Stores st0 as hi, lo at slot and pops it, for a value the pair is known
 * to hold exactly. */
.macro SPLITX slot
        fstl    \slot(%rsp)
        fsubl   \slot(%rsp)
        fstpl   \slot+8(%rsp)
.endm

/* The corner vectors of the frame, r_j = p - a_j, each computed once with p
 * on the stack and kept as a pair for both passes. The caller's coordinates
 * are zero or between 2^-900 and 2^1000 in magnitude, so each r_j coordinate
 * is zero (read back as +0) or a multiple of 2^-964 below 2^1001, which two
 * doubles hold exactly. In [], out []. */
.macro RCORNER j
        LDP     \j*CORNER+AX, %rdi      /* [ax, pz, py, px] */
        fsubr   %st(3), %st             /* st3 - st0 = px - ax */
        SPLITX  R(\j, 0)
        LDP     \j*CORNER+AY, %rdi
        fsubr   %st(2), %st
        SPLITX  R(\j, 1)
        LDP     \j*CORNER+AZ, %rdi
        fsubr   %st(1), %st
        SPLITX  R(\j, 2)
.endm

.macro RVECTORS
        LDP     PX, %rsi
        LDP     PY, %rsi
        LDP     PZ, %rsi                /* [pz, py, px] */
        RCORNER 0
        RCORNER 1
        RCORNER 2
        RCORNER 3
        fstp    %st(0)
        fstp    %st(0)
        fstp    %st(0)
.endm

/* The streaming part of corner j: from r_j, one coordinate at a time,
 * s = |r_j|^2, d2 = r0_{j-1} . r_j and d1 = r0_j . r_j, each sum in the
 * order x, y, z. cj, cp: the offsets of corner j and of corner j-1 (corner 3
 * for corner 0). In [rest], out [s, d2, d1, rest]; rest has at most two
 * values besides 4pi. */
.macro STREAM j, cj, cp
        LDP     R(\j, 0), %rsp          /* [rx, rest] */
        LDP     \cp+R0X, %rdi
        fmul    %st(1), %st             /* [d2, rx, rest] */
        LDP     \cj+R0X, %rdi
        fmul    %st(2), %st             /* [d1, d2, rx, rest] */
        fxch    %st(2)
        fmul    %st(0), %st             /* [s, d2, d1, rest] */

        LDP     R(\j, 1), %rsp          /* [ry, s, d2, d1, rest] */
        LDP     \cp+R0Y, %rdi
        fmul    %st(1), %st
        faddp   %st, %st(3)             /* d2 += r0p.y * ry */
        LDP     \cj+R0Y, %rdi
        fmul    %st(1), %st
        faddp   %st, %st(4)             /* d1 += r0.y * ry */
        fmul    %st(0), %st
        faddp   %st, %st(1)             /* s += ry * ry: [s, d2, d1, rest] */

        LDP     R(\j, 2), %rsp
        LDP     \cp+R0Z, %rdi
        fmul    %st(1), %st
        faddp   %st, %st(3)
        LDP     \cj+R0Z, %rdi
        fmul    %st(1), %st
        faddp   %st, %st(4)
        fmul    %st(0), %st
        faddp   %st, %st(1)             /* [s, d2, d1, rest] */
.endm

/* From [s, d2, d1, rest]: P = s0*s, len = sqrt(s) (their doubles stored for
 * the tests), q = d2/len, u1 = d1/len, den = P - d1*d1 (its double stored).
 * Out [den, q, u1, rest]. */
.macro CORNER_TAIL cj
        LDP     \cj+S0, %rdi
        fmul    %st(1), %st             /* [P, s, d2, d1, rest] */
        fstl    PROD(%rsp)
        fxch    %st(1)
        fsqrt                           /* [len, P, d2, d1, rest] */
        fstl    LEN(%rsp)
        fdivr   %st, %st(2)             /* st2 / st0: [len, P, q, d1, rest] */
        fxch    %st(3)                  /* [d1, P, q, len, rest] */
        fdiv    %st, %st(3)             /* st0 / st3: [d1, P, q, u1, rest] */
        fmul    %st(0), %st             /* [Q, P, q, u1, rest] */
        fsubrp  %st, %st(1)             /* st1 - st0: [den, q, u1, rest] */
        fstl    DEN(%rsp)
.endm

/* Pass 1 runs with 4pi at the bottom of the stack, below the values named
 * in the comments of STREAM and CORNER_TAIL (which never reach it).
 *
 * Corner 0: in [4pi], keeps rib 3's q, out [u1_0, den_0, 4pi]. */
.macro CORNER_FIRST
        STREAM  0, 0, 3*CORNER
        CORNER_TAIL 0                   /* [den, q3, u1] */
        fxch    %st(1)
        fstpt   Q3(%rsp)                /* [den, u1] */
        fxch    %st(1)                  /* [u1, den] */
        NEARCHECK
        SURECHECK
.endm

/* Corner j = 1..3: in [u1_{j-1}, den_{j-1}, 4pi], stores f_{j-1}, out
 * [u1_j, den_j, 4pi]. */
.macro CORNER_MID j
        .set    CJ, \j*CORNER
        .set    CP, CJ-CORNER
        .set    FP, 16*\j-16            /* f_{j-1}'s slot */
        STREAM  \j, CJ, CP              /* [s, d2, d1, u1p, denp] */
        CORNER_TAIL CJ                  /* [den, q, u1, u1p, denp] */
        fxch    %st(1)                  /* [q, den, u1, u1p, denp] */
        fsubrp  %st, %st(3)             /* st3 - st0: [den, u1, u, denp] */
        fxch    %st(2)                  /* [u, u1, den, denp, 4pi] */
        fdiv    %st(4), %st             /* [u/4pi, u1, den, denp, 4pi] */
        fdivp   %st, %st(3)             /* st0 / st3: [u1, den, f, 4pi] */
        fxch    %st(2)                  /* [f, den, u1, 4pi] */
        fstpt   FP(%rsp)                /* [den, u1, 4pi] */
        fxch    %st(1)                  /* [u1, den, 4pi] */
        NEARCHECK
        SURECHECK
.endm

/* Rib 3, whose r2 is corner 0's: in [u1_3, den_3, 4pi], stores f_3, out []. */
.macro RIB3_FACTOR
        fldt    Q3(%rsp)                /* [q3, u1p, denp, 4pi] */
        fsubrp  %st, %st(1)             /* [u, denp, 4pi] */
        fdiv    %st(2), %st             /* [u/4pi, denp, 4pi] */
        fdivp   %st, %st(1)             /* st0 / st1: [f, 4pi] */
        fstpt   F(3)(%rsp)              /* [4pi] */
        fstp    %st(0)
.endm

/* Pass 2, rib k: in and out [Vx, Vy, Vz], the frame's sum. */
.macro RIB k
        .set    CK, \k*CORNER
        fldt    F(\k)(%rsp)             /* [f, V] */
        LDP     R(\k, 0), %rsp          /* [rx, f, V] */
        LDP     CK+R0Z, %rdi
        fmul    %st(1), %st             /* [Pa, rx, f, V]  Pa = r0z*rx */
        fxch    %st(1)
        LDP     CK+R0Y, %rdi
        fmulp   %st, %st(1)             /* [Pb, Pa, f, V]  Pb = r0y*rx */
        LDP     R(\k, 1), %rsp          /* [ry, Pb, Pa, f, V] */
        LDP     CK+R0X, %rdi
        fmul    %st(1), %st             /* [r0x*ry, ry, Pb, Pa, f, V] */
        fsubp   %st, %st(2)             /* st0 - st2: [ry, cz, Pa, f, V] */
        fxch    %st(1)
        fmul    %st(3), %st             /* [wz, ry, Pa, f, Vx, Vy, Vz] */
        faddp   %st, %st(6)             /* Vz += wz: [ry, Pa, f, V] */
        LDP     CK+R0Z, %rdi
        fmulp   %st, %st(1)             /* [Pc, Pa, f, V]  Pc = r0z*ry */
        LDP     R(\k, 2), %rsp          /* [rz, Pc, Pa, f, V] */
        LDP     CK+R0X, %rdi
        fmul    %st(1), %st             /* [r0x*rz, rz, Pc, Pa, f, V] */
        fsubrp  %st, %st(3)             /* st3 - st0: [rz, Pc, cy, f, V] */
        fxch    %st(2)
        fmul    %st(3), %st             /* [wy, Pc, rz, f, Vx, Vy, Vz] */
        faddp   %st, %st(5)             /* Vy += wy: [Pc, rz, f, V] */
        LDP     CK+R0Y, %rdi
        fmulp   %st, %st(2)             /* [Pc, r0y*rz, f, V] */
        fsubrp  %st, %st(1)             /* st1 - st0: [cx, f, V] */
        fmulp   %st, %st(1)             /* [wx, Vx, Vy, Vz] */
        faddp   %st, %st(1)             /* Vx += wx: [Vx, Vy, Vz] */
.endm

/* Pass 2, rib 0: its w starts the frame's sum (the plain sum adds it to +0,
 * which differs only in the sign of a zero). Out [Vx, Vy, Vz]. */
.macro RIB_FIRST
        fldt    F(0)(%rsp)              /* [f] */
        LDP     R(0, 0), %rsp           /* [rx, f] */
        LDP     R0Z, %rdi
        fmul    %st(1), %st             /* [Pa, rx, f] */
        fxch    %st(1)
        LDP     R0Y, %rdi
        fmulp   %st, %st(1)             /* [Pb, Pa, f] */
        LDP     R(0, 1), %rsp           /* [ry, Pb, Pa, f] */
        LDP     R0X, %rdi
        fmul    %st(1), %st             /* [r0x*ry, ry, Pb, Pa, f] */
        fsubp   %st, %st(2)             /* st0 - st2: [ry, cz, Pa, f] */
        fxch    %st(1)
        fmul    %st(3), %st             /* [Vz, ry, Pa, f] */
        fxch    %st(1)
        LDP     R0Z, %rdi
        fmulp   %st, %st(1)             /* [Pc, Vz, Pa, f] */
        LDP     R(0, 2), %rsp           /* [rz, Pc, Vz, Pa, f] */
        LDP     R0X, %rdi
        fmul    %st(1), %st             /* [r0x*rz, rz, Pc, Vz, Pa, f] */
        fsubrp  %st, %st(4)             /* st4 - st0: [rz, Pc, Vz, cy, f] */
        fxch    %st(3)
        fmul    %st(4), %st             /* [Vy, Pc, Vz, rz, f] */
        fxch    %st(3)
        LDP     R0Y, %rdi
        fmulp   %st, %st(1)             /* [r0y*rz, Pc, Vz, Vy, f] */
        fsubp   %st, %st(1)             /* st0 - st1: [cx, Vz, Vy, f] */
        fmulp   %st, %st(3)             /* [Vz, Vy, Vx] */
        fxch    %st(2)                  /* [Vx, Vy, Vz] */
.endm

/* v's component at off(%rcx): pops st0 (the frame's term) and adds. A
 * frame reaches this only when nothing can stop it any more, so v is
 * always as after the last frame done. */
.macro VADD off
        fldt    \off(%rcx)
        faddp   %st, %st(1)
        fstpt   \off(%rcx)
.endm

        .globl  RunVelocityAsm
        .type   RunVelocityAsm, @function
        .balign 64
RunVelocityAsm:
        .cfi_startproc
        pushq   %rbx
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %rbx, 0
        pushq   %r12
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r12, 0
        pushq   %r13
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r13, 0
        pushq   %r14
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r14, 0
        subq    $LOCALS, %rsp
        .cfi_adjust_cfa_offset LOCALS

        movq    PH(%rdx), %rbx          /* h's double */
        movabsq $(58 << 52), %r12
        movabsq $SURE_MARGIN_BITS, %r13
        movabsq $0x7ff0000000000000, %r14
        movq    %rdi, %r8               /* the first frame, for the count */
        shlq    $FRAME_SHIFT, %rsi
        addq    %rdi, %rsi              /* the end of the run */
        xchgq   %rsi, %rdx              /* rsi: the point; rdx: the end */

        /* A -0 in v ends the call at once, v untouched. */
        xorl    %r10d, %r10d
        CHECK_NEGZERO 0
        CHECK_NEGZERO 16
        CHECK_NEGZERO 32
        testb   %r10b, %r10b
        jz      1f
        xorl    %eax, %eax
        jmp     .Lreturn
1:      cmpq    %rdx, %rdi
        jae     .Ldone

        .balign 32
.Lframe:
        xorl    %r9d, %r9d
        xorl    %r10d, %r10d

        RVECTORS
        LDP     kPi4, %rip              /* [4pi] */
        CORNER_FIRST
        CORNER_MID 1
        CORNER_MID 2
        CORNER_MID 3
        RIB3_FACTOR

        testb   %r9b, %r9b
        jnz     .Lnext                  /* left out: v unchanged */
        testb   %r10b, %r10b
        jnz     .Ldone                  /* the caller sums this frame */

        RIB_FIRST
        RIB 1
        RIB 2
        RIB 3

        LDP     GAMMA, %rdi             /* [g, Vx, Vy, Vz] */
        fmul    %st, %st(1)
        fmul    %st, %st(2)
        fmulp   %st, %st(3)             /* [Vx*g, Vy*g, Vz*g] */
        VADD    0
        VADD    16
        VADD    32

.Lnext:
        addq    $FRAME, %rdi
        cmpq    %rdx, %rdi
        jb      .Lframe

.Ldone:
        movq    %rdi, %rax
        subq    %r8, %rax
        shrq    $FRAME_SHIFT, %rax
.Lreturn:
        addq    $LOCALS, %rsp
        .cfi_adjust_cfa_offset -LOCALS
        popq    %r14
        .cfi_adjust_cfa_offset -8
        .cfi_restore %r14
        popq    %r13
        .cfi_adjust_cfa_offset -8
        .cfi_restore %r13
        popq    %r12
        .cfi_adjust_cfa_offset -8
        .cfi_restore %r12
        popq    %rbx
        .cfi_adjust_cfa_offset -8
        .cfi_restore %rbx
        ret
        .cfi_endproc
        .size   RunVelocityAsm, .-RunVelocityAsm


        .section .note.GNU-stack,"",@progbits
