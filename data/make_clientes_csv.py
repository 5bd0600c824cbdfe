#!/usr/bin/python3
"""Writes clientes.csv: fictional customers for the demo table, the same every run.
Names are random combinations of common Spanish given names and surnames; streets, districts and
towns are likewise put together, so no row describes a real customer."""
import csv
import random

GIVEN = ["José", "María", "Juan", "Ana", "Luis", "Sofía", "Jesús", "Lucía", "Andrés", "Inés",
         "Raúl", "Mónica", "Víctor", "Begoña", "Ángel", "Rocío", "Íñigo", "Ramón", "Verónica",
         "Óscar", "Martín", "Nuria", "Joaquín", "Paula", "Germán", "Elena", "Tomás", "Julia"]
SURNAMES = ["García", "Pérez", "López", "Martínez", "Sánchez", "Gómez", "Fernández", "Díaz",
            "Núñez", "Muñoz", "Ibáñez", "Peña", "Domínguez", "Gutiérrez", "Rodríguez", "Jiménez",
            "Álvarez", "Ruiz", "Hernández", "Castañeda", "Ordóñez", "Villaseñor", "Güemes",
            "Argüelles", "Esquível", "Salcedo", "Montaño", "Zúñiga", "Olvera", "Cervantes"]
COMPANIES = ["Distribuidora", "Comercializadora", "Importaciones", "Abarrotes", "Ferretería",
             "Papelería", "Mercería", "Tlapalería"]
STREETS = ["Av. de la Constitución", "Calle Benito Juárez", "Calle Niños Héroes",
           "Calzada Independencia", "Calle Hidalgo", "Av. Revolución", "Calle Morelos",
           "Privada de los Pinos", "Callejón del Ángel", "Av. Lázaro Cárdenas",
           "Prolongación Avenida de las Américas"]
COLONIAS = ["Centro", "Del Valle", "Jardines del Bosque", "Las Águilas", "San Andrés",
            "Santa Teresita", "Chapultepec", "Residencial Lomas de la Montaña",
            "Campestre Santa Anita del Río", "Mezquitán Country"]
TOWNS = ["Guadalajara, Jal.", "Zapopan, Jal.", "Tlaquepaque, Jal.", "Tonalá, Jal.",
         "León, Gto.", "Querétaro, Qro.", "Morelia, Mich.", "Aguascalientes, Ags.",
         "Ciudad de México", "San Juan de los Lagos, Jal.", "Tepatitlán de Morelos, Jal."]


def name(rng, i):
    if i % 9 == 0:
        return "%s %s %s, S.A. de C.V." % (rng.choice(COMPANIES), rng.choice(SURNAMES),
                                          rng.choice(SURNAMES))
    given = rng.choice(GIVEN)
    if i % 4 == 0:
        given += " " + rng.choice(GIVEN)
    return "%s %s %s" % (given, rng.choice(SURNAMES), rng.choice(SURNAMES))


def main():
    rng = random.Random(20240611)
    rows = []
    for i in range(1, 401):
        code = "C%05d" % (100 + i) if i % 5 else str(5000 + i)
        street = "%s No. %d" % (rng.choice(STREETS), rng.randint(1, 3999))
        if i % 7 == 0:
            street += " Int. %d-%s" % (rng.randint(1, 30), rng.choice("ABCD"))
        # Names are kept in capitals, as operators search them; a few are not, and those the
        # search by name never finds.
        rows.append([code, name(rng, i) if i % 8 == 0 else name(rng, i).upper(), street,
                     "Col. " + rng.choice(COLONIAS), rng.choice(TOWNS),
                     "%05d" % rng.randint(20000, 99999)])
    with open("clientes.csv", "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(["CLIENTE", "NOMBRE", "DIRECCION", "COLONIA", "POBLACION", "CODPOS"])
        writer.writerows(rows)


if __name__ == "__main__":
    main()
