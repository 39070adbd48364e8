// The two scripts the program hands to the web engine, apart from the code that hands them over so
// the engine tests can link them alone.
#include "app/pagescripts.h"

// It runs among the page's own scripts, so the block keeps its `s` from clashing with a global
// `s` of the page's.
const char* const styleScript =
    "{const s=document.createElement('style');s.textContent='.gallery-card[data-kind=photo] "
    ".tile-name,.gallery-card[data-kind=video] .tile-name,.gallery-card[data-kind=video] "
    ".thumbnail-placeholder>span{display:none!important}';document.documentElement.appendChild(s)"
    "}";

const char* const probeScript =
    "if(!document.querySelector('.workspace-shell,.coffer-page,.coffer-shell,.coffer-interior'))"
    "return null;const get=async p=>{const r=await fetch(api+p,{credentials:'same-origin',cache:'"
    "no-store',redirect:'error'});return r.ok?r.json():null};const s=await get('auth/session');if("
    "!s?.user)return null;const status=s.user.role==='administrator'?await get('updates/status'):"
    "null;return {signedIn:true,version:status?.available?.version||''}";
