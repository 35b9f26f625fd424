#pragma once

#include <QString>

#include <netcdf.h>

// The NetCDF C library, loaded when an export first needs it instead of with the program: it
// brings HDF5 and some twenty further libraries, whose loading every start of the application
// would pay though most sessions never write NetCDF. The functions the export calls, by their
// own names; the header gives their types and constants.
struct NetCdfLibrary {
    decltype(&::nc_strerror) nc_strerror = nullptr;
    decltype(&::nc_create) nc_create = nullptr;
    decltype(&::nc_put_att_text) nc_put_att_text = nullptr;
    decltype(&::nc_put_att_int) nc_put_att_int = nullptr;
    decltype(&::nc_def_dim) nc_def_dim = nullptr;
    decltype(&::nc_def_var) nc_def_var = nullptr;
    decltype(&::nc_def_var_chunking) nc_def_var_chunking = nullptr;
    decltype(&::nc_set_var_chunk_cache) nc_set_var_chunk_cache = nullptr;
    decltype(&::nc_def_var_deflate) nc_def_var_deflate = nullptr;
    decltype(&::nc_def_var_fill) nc_def_var_fill = nullptr;
    decltype(&::nc_enddef) nc_enddef = nullptr;
    decltype(&::nc_put_var_text) nc_put_var_text = nullptr;
    decltype(&::nc_put_vara_double) nc_put_vara_double = nullptr;
    decltype(&::nc_put_vara_int) nc_put_vara_int = nullptr;
    decltype(&::nc_close) nc_close = nullptr;
    decltype(&::nc_abort) nc_abort = nullptr;

    // Empty once every function above was found; otherwise why the library is unusable, and
    // the functions are all null.
    QString error;
    bool usable() const { return error.isEmpty(); }

    // The library of that file name (a soname, or a path), looked up as the dynamic loader
    // does. It stays loaded for the rest of the process: HDF5 below it registers exit handlers.
    static NetCdfLibrary load(const char* fileName);
    // The library the program was built against, loaded on the first call, by any thread.
    static const NetCdfLibrary& installed();
};
