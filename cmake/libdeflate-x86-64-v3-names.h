/* Included first by every file of the copy of libdeflate's compressor built for x86-64-v3
 * (src/core/CMakeLists.txt): the names it defines, each given a prefix of its own, so that the
 * copy never stands in for the system's libdeflate, which the rest of the program links. A test
 * (DeflateCopyDefinesOnlyItsOwnNames) fails where the copy defines a name left out here. */
#define libdeflate_adler32 slabling_v3_libdeflate_adler32
#define libdeflate_aligned_free slabling_v3_libdeflate_aligned_free
#define libdeflate_aligned_malloc slabling_v3_libdeflate_aligned_malloc
#define libdeflate_alloc_compressor slabling_v3_libdeflate_alloc_compressor
#define libdeflate_deflate_compress slabling_v3_libdeflate_deflate_compress
#define libdeflate_deflate_compress_bound slabling_v3_libdeflate_deflate_compress_bound
#define libdeflate_free slabling_v3_libdeflate_free
#define libdeflate_free_compressor slabling_v3_libdeflate_free_compressor
#define libdeflate_get_compression_level slabling_v3_libdeflate_get_compression_level
#define libdeflate_init_x86_cpu_features slabling_v3_libdeflate_init_x86_cpu_features
#define libdeflate_malloc slabling_v3_libdeflate_malloc
#define libdeflate_set_memory_allocator slabling_v3_libdeflate_set_memory_allocator
#define libdeflate_x86_cpu_features slabling_v3_libdeflate_x86_cpu_features
#define libdeflate_zlib_compress slabling_v3_libdeflate_zlib_compress
#define libdeflate_zlib_compress_bound slabling_v3_libdeflate_zlib_compress_bound
