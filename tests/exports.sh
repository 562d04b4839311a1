#!/usr/bin/env bash
# Fails, listing them, when the shared library given as $1 exports a symbol
# that is not part of the public API (the classes CIntManager and CIntObj,
# ReportGLError and the identity deformation texts). Instantiations of the
# standard library's templates are the standard library's, and the
# sanitizers' own symbols in an instrumented build theirs: neither is ours.
set -euo pipefail
lib=$1
syms=$(nm -D -C --defined-only "$lib" | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }')
[ -n "$syms" ] || { echo "no exported symbol read from $lib"; exit 1; }
api='^(CIntManager::|CIntObj::|ReportGLError\(|g_szIdentity(Pre|Post|PS)(VS)?Deform$)'
runtime='^(([a-z_]+ )?(std|__gnu_cxx)::|operator (new|delete)|_init$|_fini$|_edata$|_end$|__bss_start$|__odr_asan\.|__asan_|__ubsan_|__sancov_)'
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
