/*
 * Holds one constant record per program, built on first use and handed out by reference, so
 * dialogs and jobs may keep its address.
 */
#include "tools/conversion/datumtools/datum_variant.h"

namespace datumtools {

const DatumToolVariant& DatumhopVariant()
{
    static const DatumToolVariant variant{
        "Datumhop",
        conversion::DatumPair::TokyoJgd2000,
        "TKY2JGD.par",
        "TOKYOからJGD2000へ　測地系/投影系　変換",
        "Datumhop のﾊﾞｰｼﾞｮﾝ情報(&A)...",
        "TOKYOからJGD2000へ補間計算",
        "JGD2000からTOKYOへ補間計算",
        4612,
        4301,
        2442,
        30160,
    };
    return variant;
}

const DatumToolVariant& QuakeshiftVariant()
{
    // The reverse codes equal Datumhop's forward ones, 4612 and 2442, since both lead to JGD2000.
    // Zone 10 forward gives 6668 + 10 = 6678.
    static const DatumToolVariant variant{
        "Quakeshift",
        conversion::DatumPair::Jgd2000Jgd2011,
        "touhokutaiheiyouoki2011.par",
        "JGD2000からJGD2011へ　測地系/投影系　変換",
        "Quakeshift のﾊﾞｰｼﾞｮﾝ情報(&A)...",
        "JGD2000からJGD2011へ補間計算",
        "JGD2011からJGD2000へ補間計算",
        6668,
        4612,
        6668,
        2442,
    };
    return variant;
}

} // namespace datumtools
