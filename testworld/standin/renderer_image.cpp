// A writable, executable section at a fixed RVA (0x1000, linked with --section-start):
// the stand-in renderer builds the supported build's internal layout there, so that the
// offsets the shim reads and patches fall at the same module-relative places.
__asm__(
    ".section .r3img,\"xwd\"\n"
    ".globl _standin_image\n"
    "_standin_image:\n"
    #ifdef R3STANDIN_SMALL_IMAGE
    ".space 0x1000\n"
#else
    ".space 0xA1000\n"
#endif
    ".text\n");
