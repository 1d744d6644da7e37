/*
 * Declares the QtTest classes for the record form and for its search dialog. The QtTest runner
 * calls each private slot in declaration order, with initTestCase first. A slot ending in _data
 * fills the rows for the slot of the same name without the suffix, which then runs once per row.
 * Adding a data-driven test therefore takes both declarations here and both definitions in the
 * matching source.
 */
#pragma once
// The two test classes of the record editor, run by one executable.

#include <QObject>

// Every slot builds its own table and form, so no slot depends on the state another one left
// behind.
class TestTarvoni : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void caricamento();
    void disposizione();
    void visualizzazione_data();
    void visualizzazione();
    void campiNull();
    void stato_data();
    void stato();
    void navigazione_data();
    void navigazione();
    void successivoDopoModifica();
    void tabellaVuota();
    void ora_data();
    void ora();
    void oraSuConfermato();
    void data_data();
    void data();
    void rapportiModo_data();
    void rapportiModo();
    void modoScrittoAMano();
    void listeOfferte_data();
    void listeOfferte();
    void listaSiChiude_data();
    void listaSiChiude();
    void dataNonValidaNonSiSalva_data();
    void dataNonValidaNonSiSalva();
    void bandaDallaLista_data();
    void bandaDallaLista();
    void ricercaCall_data();
    void ricercaCall();
    void locatore_data();
    void locatore();
    void salvaStato_data();
    void salvaStato();
    void salvaValori_data();
    void salvaValori();
    void inserimento_data();
    void inserimento();
    void annullaDopoInserimento();
    void modificaDuranteInserimento();
    void elimina_data();
    void elimina();
    void eliminaUnico();
    void listaDueVolte();
    void listaSegueIPulsanti();
    void listaModificaCella();
    void cursoreProprio();
    void scritturaRifiutata_data();
    void scritturaRifiutata();
    void uscitaPrimaDelPulsante_data();
    void uscitaPrimaDelPulsante();
    void clicVeroDopoMessaggio_data();
    void clicVeroDopoMessaggio();
    void listaDiNuovoSullaCasella_data();
    void listaDiNuovoSullaCasella();
    void chiusuraConFuoco_data();
    void chiusuraConFuoco();
    void fineERiapertura();
    void stradaDiUnContatto();
    void modificaConLaRadio_data();
    void modificaConLaRadio();
};

// The search dialog is always driven from a form, and its initTestCase sets the same locale as the
// form tests.
class TestRicerca : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void campoquadre_data();
    void campoquadre();
    void ricerca_data();
    void ricerca();
    void cercaProssimoRipetuto();
    void abilitazione_data();
    void abilitazione();
    void clicSullaVoceScelta_data();
    void clicSullaVoceScelta();
    void abbandono_data();
    void abbandono();
    void campoConSpazio();
    void nonGuardaLaModalita();
    void sceltePersistenti();
};
