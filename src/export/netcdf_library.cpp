/*
 * Loads the NetCDF library at run time and fills a table of function pointers from it. The table
 * is complete or unusable: one missing function empties all the pointers and leaves only the
 * error. installed() keeps one such table for the process, and callers test usable() before they
 * call through it.
 */
#include "export/netcdf_library.h"

#include <dlfcn.h>

#ifndef VESK_NETCDF_SONAME
#error "VESK_NETCDF_SONAME names the NetCDF library to load (see CMakeLists.txt)"
#endif

namespace {
// Does nothing once an error is set, so the error names the first function that was missing. The
// pointer type is taken from the member that is passed in.
template <typename Function> bool bind(void* handle, const char* name, Function& function, QString& error) {
    if (!error.isEmpty())
        return false;
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function)
        error = QStringLiteral("the NetCDF library lacks %1").arg(QLatin1String(name));
    return function != nullptr;
}
} // namespace

NetCdfLibrary NetCdfLibrary::load(const char* fileName) {
    NetCdfLibrary library;
    // RTLD_NOW resolves the library's symbols here, so an incomplete installation fails at this
    // call and not in the middle of an export. RTLD_LOCAL keeps its symbols from being used by
    // libraries loaded later.
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() clears its message when it is read, so it is called once and kept.
        const char* why = dlerror();
        library.error = QStringLiteral("cannot load the NetCDF library (%1): %2")
                            .arg(QString::fromLocal8Bit(fileName),
                                 why ? QString::fromLocal8Bit(why) : QStringLiteral("unknown error"));
        return library;
    }
    QString& error = library.error;
    const bool all = bind(handle, "nc_strerror", library.nc_strerror, error) &&
                     bind(handle, "nc_create", library.nc_create, error) &&
                     bind(handle, "nc_put_att_text", library.nc_put_att_text, error) &&
                     bind(handle, "nc_put_att_int", library.nc_put_att_int, error) &&
                     bind(handle, "nc_def_dim", library.nc_def_dim, error) &&
                     bind(handle, "nc_def_var", library.nc_def_var, error) &&
                     bind(handle, "nc_def_var_chunking", library.nc_def_var_chunking, error) &&
                     bind(handle, "nc_set_var_chunk_cache", library.nc_set_var_chunk_cache, error) &&
                     bind(handle, "nc_def_var_deflate", library.nc_def_var_deflate, error) &&
                     bind(handle, "nc_def_var_fill", library.nc_def_var_fill, error) &&
                     bind(handle, "nc_enddef", library.nc_enddef, error) &&
                     bind(handle, "nc_put_var_text", library.nc_put_var_text, error) &&
                     bind(handle, "nc_put_vara_double", library.nc_put_vara_double, error) &&
                     bind(handle, "nc_put_vara_int", library.nc_put_vara_int, error) &&
                     bind(handle, "nc_close", library.nc_close, error) &&
                     bind(handle, "nc_abort", library.nc_abort, error);
    if (!all) {
        // Half a library is none: no caller may reach a function that was found. The handle
        // stays open; what the library set up when it was loaded may still be registered.
        const QString why = QStringLiteral("%1 (%2)").arg(error, QString::fromLocal8Bit(fileName));
        // The local error is a reference into this object, so the message had to be copied into
        // why before this assignment clears it.
        library = NetCdfLibrary{};
        library.error = why;
    }
    return library;
}

const NetCdfLibrary& NetCdfLibrary::installed() {
    // The static is initialised once, even with several threads arriving together. A failed load
    // is kept as well and is not tried again in this process.
    static const NetCdfLibrary library = load(VESK_NETCDF_SONAME);
    return library;
}
