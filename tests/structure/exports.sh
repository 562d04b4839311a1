#!/usr/bin/env bash
# Fails, listing them, when the shared library given as $1 exports a symbol
# that is not part of the public API (the classes CIntManager and CIntObj,
# ReportGLError and the identity deformation texts). Instantiations of the
# standard library's templates are the standard library's, and the
# sanitizers' own symbols in an instrumented build theirs: neither is ours.
# With --namespaces first, reads every symbol the library given as $2 (static
# or shared) defines, local ones included, and fails on one outside the
# public API that sits in the global namespace: internal code lives in the
# library's own namespaces (sqgl::, sqprog::, ...) or an anonymous one.
set -euo pipefail
api='^(CIntManager::|CIntObj::|ReportGLError\(|g_szIdentity(Pre|Post|PS)(VS)?Deform$)'
runtime='^(([a-z_]+ )?(std|__gnu_cxx)::|operator (new|delete)|_init$|_fini$|_edata$|_end$|__bss_start$|__odr_asan\.|__asan_|__ubsan_|__sancov_)'
if [ "${1:-}" = --namespaces ]; then
  lib=$2
  syms=$(nm -C --defined-only "$lib" 2>/dev/null |
    awk 'NF >= 3 && $2 ~ /^[TDBRVWtdbr]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' | sort -u)
  [ -n "$syms" ] || { echo "no symbol read from $lib"; exit 1; }
  ours='^([^(]* )?(sq[a-z]+|\(anonymous namespace\))::'
  compiler='^(CSWTCH\.|DW\.ref\.|_GLOBAL__|_sub_[DI]_[0-9]+_[0-9]+$|typeinfo |vtable |guard variable |\.L)'
  bad=$(printf '%s\n' "$syms" | grep -Ev "$api" | grep -Ev "$ours" | grep -Ev "$runtime" | grep -Ev "$compiler" || true)
  if [ -n "$bad" ]; then
    echo "internal symbols in the global namespace of $lib:"
    printf '%s\n' "$bad" | sed 's/^/  /' | head -n 40
    exit 1
  fi
  echo "1 passed, 0 failed"
  exit 0
fi
lib=$1
syms=$(nm -D -C --defined-only "$lib" | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }')
[ -n "$syms" ] || { echo "no exported symbol read from $lib"; exit 1; }
bad=$(printf '%s\n' "$syms" | grep -Ev "$api" | grep -Ev "$runtime" || true)
for want in 'CIntManager::CIntManager()' 'CIntObj::SetVertices(' 'ReportGLError(char const*)'; do
  printf '%s\n' "$syms" | grep -qF "$want" || { echo "the public API is missing: $want"; exit 1; }
done
if [ -n "$bad" ]; then
  echo "internal symbols exported by $lib:"
  printf '%s\n' "$bad" | sed 's/^/  /' | head -n 40
  exit 1
fi
echo "1 passed, 0 failed"
